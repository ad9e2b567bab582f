/*
 * Parses the viewer's command line into Options and builds the usage text. kOptions binds each
 * flag name to an int, bool or string member of Options, and both the parser and the usage text
 * follow that type. The Parser reads flags one at a time until the first argument that is not a
 * flag, or "--". The arguments left over become the positional ones, which serverAddress, password
 * and vncPassword read. The first failure stops parsing, and the message it returns ends with the
 * usage text.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <variant>

namespace {

using Target = std::variant<int Options::*, bool Options::*, std::string Options::*>;

// The type of target decides the parsing: a bool flag takes no separate value, while an int or
// string flag does.
struct OptionDef {
  const char* name;
  Target target;
  const char* help;
};

// Defined in this order; the usage text lists them alphabetically.
const OptionDef kOptions[] = {
    {"compression", &Options::compression, "Compression level (0-9)"},
    {"quality", &Options::quality, "JPEG quality (0-100)"},
    {"subsample", &Options::subsample, "JPEG sub-sampling (0-4)"},
    {"fullscreen", &Options::fullscreen, "Start in fullscreen"},
    {"scroll", &Options::scroll, "Scroll wheel acceleration"},
    {"brand", &Options::brand, "Brand"},
    {"debug", &Options::debug, "Debug mode"},
    {"cookie", &Options::cookie, "Auth cookie for websock mode"},
    {"clipboard-from-server", &Options::clipboardFromServer,
     "Send remote server clipboard to local clipboard"},
    {"clipboard-to-server", &Options::clipboardToServer, "Send local clipboard to remote server"},
};

// An exact, case-sensitive search; h and help are not in the table, so they give null as well.
const OptionDef* findOption(const std::string& name) {
  for (const auto& def : kOptions) {
    if (name == def.name) return &def;
  }
  return nullptr;
}

bool isBool(const OptionDef& def) { return std::holds_alternative<bool Options::*>(def.target); }

// A text in double quotes with escapes, as %q writes it.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    // Keep well-formed multi-byte UTF-8 sequences; escape every other byte.
    size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // Bytes from 0xF5 up fall into the c >= 0xE0 branch as 3, so they are set back to 0 here.
    if (c >= 0xF5) len = 0;
    bool valid = len > 0 && i + len <= s.size();
    for (size_t k = 1; valid && k < len; ++k) {
      // Only the 10xxxxxx form of each following byte is checked: C3 A9 is kept as it is, while a
      // lone A9 becomes \xa9.
      valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    }
    if (valid) {
      out.append(s, i, len);
      // One less than the sequence's length, because the loop's own increment adds the last byte.
      i += len - 1;
    } else {
      char buf[5];
      // Five bytes hold a backslash, an x, two hex digits and the terminating NUL.
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string defaultText(const OptionDef& def) {
  // The defaults come from a default-constructed Options; a zero, a false or an empty default
  // shows no default at all.
  const Options defaults;
  return std::visit(
      [&](auto member) -> std::string {
        const auto& value = defaults.*member;
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return value.empty() ? "" : " (default " + quote(value) + ")";
        } else if constexpr (std::is_same_v<V, bool>) {
          return value ? " (default true)" : "";
        } else {
          return value == 0 ? "" : " (default " + std::to_string(value) + ")";
        }
      },
      def.target);
}

std::string usage(const std::string& program) {
  std::vector<const OptionDef*> sorted;
  for (const auto& def : kOptions) sorted.push_back(&def);
  std::sort(sorted.begin(), sorted.end(),
            [](auto a, auto b) { return std::string(a->name) < b->name; });
  std::string out = "Usage of " + program + ":\n";
  for (const auto* def : sorted) {
    std::string line = std::string("  -") + def->name;
    if (std::holds_alternative<int Options::*>(def->target)) line += " int";
    if (std::holds_alternative<std::string Options::*>(def->target)) line += " string";
    // Only a one-letter flag without a type stays at 4 characters. Every name in kOptions is
    // longer, so each help text goes on a line of its own after a tab.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    out += line + def->help + defaultText(*def) + "\n";
  }
  return out;
}

bool parseBool(const std::string& s, bool& out) {
  // Any other spelling, "yes" or "on" among them, fails.
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (s == t) return out = true, true;
  }
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (s == f) return out = false, true;
  }
  return false;
}

// Decimal, with an optional sign; the error is the text that follows the
// value in the parser's message.
bool parseInt(const std::string& s, int& out, std::string& error) {
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  // from_chars accepts a leading '-' but no '+', so the '+' is skipped by hand.
  if (begin != end && *begin == '+') ++begin;
  long long value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // An empty text or trailing characters are a parse error ("12x" leaves ptr at the x). On
  // overflow, ptr still lies past the digits, so the check below reports it.
  if (begin == end || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    error = "parse error";
    return false;
  }
  // "3000000000" fits a long long but not an int, so it is out of range.
  if (ec == std::errc::result_out_of_range || value < INT_MIN || value > INT_MAX) {
    error = "value out of range";
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  ParsedCommandLine run() {
    ParsedCommandLine result;
    const std::string program = args_.empty() ? "panoview" : args_[0];
    size_t i = 1;
    while (i < args_.size()) {
      const std::string& arg = args_[i];
      // A lone "-" or an argument without a leading dash ends the flags; i is not advanced, so
      // that argument is the first positional one.
      if (arg.size() < 2 || arg[0] != '-') break;
      ++i;
      // "--" is used up and does not become a positional argument.
      if (arg == "--") break;
      std::string failure;
      if (!parseOne(arg, i, result.options, failure)) {
        // For -h and -help the failure is empty, so the message is the usage alone; ok stays false
        // either way.
        result.message = failure.empty() ? usage(program) : failure + "\n" + usage(program);
        return result;
      }
    }
    // With an empty args_, i is 1 past the end; min keeps the start from going past it.
    result.options.positional.assign(args_.begin() + std::min(i, args_.size()), args_.end());
    result.ok = true;
    return result;
  }

 private:
  // Reads the option in arg (and maybe its value at args_[next]). On failure
  // fills failure with the message, or leaves it empty for -h and -help.
  bool parseOne(const std::string& arg, size_t& next, Options& options, std::string& failure) {
    // "-name" and "--name" are the same. Three dashes, or a name that begins with '=', is bad
    // syntax.
    const size_t dashes = arg[1] == '-' ? 2 : 1;
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      failure = "bad flag syntax: " + arg;
      return false;
    }
    bool hasValue = false;
    std::string value;
    if (const size_t eq = name.find('=', 1); eq != std::string::npos) {
      // The value begins at the first '=', so "-brand=a=b" gives "a=b".
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    const OptionDef* def = findOption(name);
    if (!def) {
      if (name != "h" && name != "help") failure = "flag provided but not defined: -" + name;
      return false;
    }
    if (isBool(*def)) {
      // A bool flag never takes the next argument: "-fullscreen false" sets true and stops at
      // "false", which becomes positional.
      bool flag = true;
      if (hasValue && !parseBool(value, flag)) {
        failure = "invalid boolean value " + quote(value) + " for -" + name + ": parse error";
        return false;
      }
      options.*std::get<bool Options::*>(def->target) = flag;
      return true;
    }
    // Without '=', the next argument is taken even when it starts with a dash, so "-quality -5"
    // reads -5.
    if (!hasValue && next < args_.size()) {
      value = args_[next++];
      hasValue = true;
    }
    if (!hasValue) {
      failure = "flag needs an argument: -" + name;
      return false;
    }
    if (auto member = std::get_if<std::string Options::*>(&def->target)) {
      options.** member = value;
      return true;
    }
    std::string error;
    // parseInt writes only on success, so on failure the member keeps its earlier value.
    if (!parseInt(value, options.*std::get<int Options::*>(def->target), error)) {
      failure = "invalid value " + quote(value) + " for flag -" + name + ": " + error;
      return false;
    }
    return true;
  }

  // Only a reference: the Parser must not outlive the vector, and parseCommandLine uses it within
  // a single expression.
  const std::vector<std::string>& args_;
};

}  // namespace

std::string Options::serverAddress() const {
  return positional.empty() ? "127.0.0.1:5901" : positional[0];
}

std::string Options::password() const { return positional.size() < 2 ? "" : positional[1]; }

std::string Options::vncPassword() const {
  if (positional.size() >= 2) return positional[1];
  // A second positional argument wins over the environment, even when it is empty; with neither,
  // the password is empty.
  const char* fromEnvironment = std::getenv("PANOVIEW_PASSWORD");
  return fromEnvironment ? fromEnvironment : "";
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  return Parser(args).run();
}
