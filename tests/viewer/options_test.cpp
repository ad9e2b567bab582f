/*
 * Checks how parseCommandLine turns an argument list into Options. It covers the defaults, the
 * server address and password taken from positionals, the accepted flag spellings and value forms,
 * the password fallback from the environment, and the exact text returned on failure or help.
 * Every case goes through parse, which puts the program path first. The failure and help texts all
 * end with kUsage, which names that same path.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Expected usage text, with the flags in alphabetical order and their defaults. A failure message
// is its error line, a newline, then this whole text; a help request gives this text alone.
const char* const kUsage =
    "Usage of /opt/pv/panoview:\n"
    "  -brand string\n"
    "    \tBrand (default \"corvelline\")\n"
    "  -clipboard-from-server\n"
    "    \tSend remote server clipboard to local clipboard\n"
    "  -clipboard-to-server\n"
    "    \tSend local clipboard to remote server\n"
    "  -compression int\n"
    "    \tCompression level (0-9) (default 7)\n"
    "  -cookie string\n"
    "    \tAuth cookie for websock mode\n"
    "  -debug\n"
    "    \tDebug mode\n"
    "  -fullscreen\n"
    "    \tStart in fullscreen\n"
    "  -quality int\n"
    "    \tJPEG quality (0-100) (default 40)\n"
    "  -scroll int\n"
    "    \tScroll wheel acceleration (default 100)\n"
    "  -subsample int\n"
    "    \tJPEG sub-sampling (0-4) (default 2)\n";

// The path put first stands for the program name and reappears in the usage header, so it must
// match the first line of kUsage.
ParsedCommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "/opt/pv/panoview");
  return parseCommandLine(args);
}

TEST(Options, DefaultsAndPositionals) {
  const auto none = parse({});
  ASSERT_TRUE(none.ok);
  const Options& o = none.options;
  EXPECT_EQ(o.compression, 7);
  EXPECT_EQ(o.quality, 40);
  EXPECT_EQ(o.subsample, 2);
  EXPECT_EQ(o.scroll, 100);
  EXPECT_EQ(o.brand, "corvelline");
  EXPECT_FALSE(o.fullscreen || o.debug || o.clipboardFromServer || o.clipboardToServer);
  EXPECT_EQ(o.cookie, "");
  EXPECT_EQ(o.serverAddress(), "127.0.0.1:5901");
  EXPECT_EQ(o.password(), "");

  // A single positional is the server address only; the password comes from a second positional
  // and so stays empty.
  const auto one = parse({"host:5902"});
  EXPECT_EQ(one.options.serverAddress(), "host:5902");
  EXPECT_EQ(one.options.password(), "");
}

// Each line: the arguments, then what they must give.
struct ValueCase {
  std::vector<std::string> args;
  // Predicate on the parsed Options; what is the label printed when the parse fails or the
  // predicate is false.
  std::function<bool(const Options&)> holds;
  const char* what;
};

TEST(Options, ValuesFromTheCommandLine) {
  // Numbers are read as signed decimal with no range check, so 010 gives 10 and 200 stays 200.
  // Parsing stops at the first positional, so a later flag becomes the password. A text option
  // takes the next argument even when it starts with a dash.
  const ValueCase cases[] = {
      {{"-compression", "9"}, [](auto& o) { return o.compression == 9; }, "value as next argument"},
      {{"--quality=100"}, [](auto& o) { return o.quality == 100; }, "two dashes and equals"},
      {{"-subsample=-3"}, [](auto& o) { return o.subsample == -3; }, "negative, no range check"},
      {{"-quality", "200"}, [](auto& o) { return o.quality == 200; }, "out of 0-100 kept"},
      {{"-scroll", "+5"}, [](auto& o) { return o.scroll == 5; }, "plus sign"},
      {{"-scroll", "010"}, [](auto& o) { return o.scroll == 10; }, "decimal, not octal"},
      {{"-fullscreen"}, [](auto& o) { return o.fullscreen; }, "boolean by name"},
      {{"-fullscreen=false"}, [](auto& o) { return !o.fullscreen; }, "boolean with value"},
      {{"-debug=T", "-debug=0"}, [](auto& o) { return !o.debug; }, "last one wins"},
      {{"-brand", "vask"}, [](auto& o) { return o.brand == "vask"; }, "text option"},
      {{"-cookie=a=b"}, [](auto& o) { return o.cookie == "a=b"; }, "value keeps later ="},
      {{"-cookie="}, [](auto& o) { return o.cookie.empty(); }, "empty value"},
      {{"-clipboard-to-server", "-clipboard-from-server", "-compression", "1", "-quality", "2",
        "-subsample", "3", "wss://h/desktop", "cookie"},
       [](auto& o) {
         return o.clipboardToServer && o.clipboardFromServer && o.compression == 1 &&
                o.quality == 2 && o.subsample == 3 && o.serverAddress() == "wss://h/desktop" &&
                o.password() == "cookie";
       },
       "the launcher's command line"},
      {{"h:1", "-fullscreen"},
       [](auto& o) { return !o.fullscreen && o.password() == "-fullscreen"; },
       "parsing stops at the first positional"},
      {{"--", "-debug"},
       [](auto& o) { return !o.debug && o.serverAddress() == "-debug"; },
       "-- ends the options"},
      {{"-", "x"},
       [](auto& o) { return o.serverAddress() == "-" && o.password() == "x"; },
       "a lone dash is positional"},
      {{"-brand", "-debug"},
       [](auto& o) { return o.brand == "-debug" && !o.debug; },
       "a text value may look like an option"},
  };
  for (const auto& c : cases) {
    const auto r = parse(c.args);
    ASSERT_TRUE(r.ok) << c.what << ": " << r.message;
    EXPECT_TRUE(c.holds(r.options)) << c.what;
  }
}

// The launcher hands the password over in the environment; one typed as the
// second positional still wins, even an empty one.
TEST(Options, VncPasswordFromTheEnvironmentUnlessTyped) {
  struct Case {
    std::vector<std::string> args;
    const char* environment;  // null: unset
    const char* password;
  };
  // The variable is used only when there is no second positional, even when there are no
  // positionals at all. With the variable unset and nothing typed, the result is empty.
  const Case cases[] = {
      {{"wss://h/desktop"}, "cookie-1", "cookie-1"},
      {{"wss://h/desktop", "typed"}, "cookie-1", "typed"},
      {{"wss://h/desktop", ""}, "cookie-1", ""},
      {{}, "cookie-1", "cookie-1"},
      {{"h:1"}, nullptr, ""},
  };
  for (const auto& c : cases) {
    if (c.environment) {
      setenv("PANOVIEW_PASSWORD", c.environment, 1);
    } else {
      unsetenv("PANOVIEW_PASSWORD");
    }
    const auto r = parse(c.args);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.options.vncPassword(), c.password) << testing::PrintToString(c.args);
  }
  // Cleared at the end so later tests see no password left in the environment.
  unsetenv("PANOVIEW_PASSWORD");
}

TEST(Options, FailuresPrintMessageAndUsage) {
  // Bad values are quoted with tab, quote and non-ASCII bytes escaped. Hex and empty numbers are
  // parse errors, and a number too large for the field is out of range. Names are case-sensitive,
  // three dashes or an empty name are bad syntax, and --nope is reported with one dash.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"-compression"}, "flag needs an argument: -compression"},
      {{"-compression", "abc"}, "invalid value \"abc\" for flag -compression: parse error"},
      {{"-scroll=0x10"}, "invalid value \"0x10\" for flag -scroll: parse error"},
      {{"-scroll="}, "invalid value \"\" for flag -scroll: parse error"},
      {{"-quality", "99999999999"},
       "invalid value \"99999999999\" for flag -quality: value out of range"},
      {{"-quality", "a\tb\"\xff"},
       "invalid value \"a\\tb\\\"\\xff\" for flag -quality: parse error"},
      {{"-fullscreen=yes"}, "invalid boolean value \"yes\" for -fullscreen: parse error"},
      {{"---debug"}, "bad flag syntax: ---debug"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"-Fullscreen"}, "flag provided but not defined: -Fullscreen"},
  };
  for (const auto& [args, message] : cases) {
    const auto r = parse(args);
    EXPECT_FALSE(r.ok) << message;
    EXPECT_EQ(r.message, message + "\n" + kUsage);
  }
}

TEST(Options, HelpPrintsUsageAlone) {
  for (const char* help : {"-h", "-help", "--help"}) {
    // A help flag wins over the flags before it and the positional after it: the result is not ok
    // and the message holds only the usage, with no error line.
    const auto r = parse({"-debug", help, "host:1"});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, kUsage) << help;
  }
}

}  // namespace
