#include "vncclient/tight_jpeg.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace vncclient {

namespace {

constexpr size_t kChunk = 16384;
// An image beyond the largest desktop is refused before libjpeg sizes its
// buffers after the header's claim.
constexpr uint64_t kMaxImagePixels = 5120 * 2880;
const JOCTET kEndOfImage[2] = {0xFF, 0xD9};

enum class SourceFailure { kNone, kEmpty, kConnection };

// The source manager: the n bytes of the connection in chunks. When they end
// before libjpeg has finished, libjpeg gets an end-of-image marker.
struct Source {
  jpeg_source_mgr pub;  // first, so that libjpeg's pointer is ours
  Reader* reader;
  size_t left;  // bytes of the image not yet read from the connection
  bool anyRead = false;
  bool ended = false;
  SourceFailure failure = SourceFailure::kNone;
  JOCTET chunk[kChunk];

  bool endOfData() {
    if (!anyRead) {
      failure = SourceFailure::kEmpty;
      return false;
    }
    ended = true;
    pub.next_input_byte = kEndOfImage;
    pub.bytes_in_buffer = sizeof kEndOfImage;
    return true;
  }

  bool refill() {
    if (left == 0 || ended) return endOfData();
    const size_t n = std::min(left, kChunk);
    if (Status st = reader->ReadFull(chunk, n); !st) {
      if (st.error().text != "EOF" && st.error().text != "unexpected EOF") {
        failure = SourceFailure::kConnection;
        return false;
      }
      return endOfData();
    }
    left -= n;
    anyRead = true;
    pub.next_input_byte = chunk;
    pub.bytes_in_buffer = n;
    return true;
  }
};

// libjpeg's fatal errors leave through longjmp to the setjmp in decompress.
// Nothing between the two has a destructor to skip.
struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void jumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void errorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  jumpOut(cinfo);
}

void outputMessage(j_common_ptr) {}  // warnings about damaged data stay quiet

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
  if (!reinterpret_cast<Source*>(cinfo->src)->refill()) jumpOut(j_common_ptr(cinfo));
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (count <= 0) return;
  size_t rest = static_cast<size_t>(count);
  while (rest > src->pub.bytes_in_buffer) {
    rest -= src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
    if (!src->refill()) jumpOut(j_common_ptr(cinfo));
    if (src->ended) return;  // keep the end-of-image marker for libjpeg
  }
  src->pub.next_input_byte += rest;
  src->pub.bytes_in_buffer -= rest;
}

enum class Outcome { kDone, kFailed, kTooLarge };

struct Output {
  uint8_t* dst;
  size_t want;        // bytes of the rectangle's colours
  size_t have = 0;    // bytes filled so far
  std::vector<uint8_t>* row;  // for a row that does not fit whole
  JDIMENSION width = 0, height = 0;
};

// Everything that can longjmp happens in here.
Outcome decompress(jpeg_decompress_struct* cinfo, ErrorManager* err, Output* out) {
  if (setjmp(err->jump)) return Outcome::kFailed;
  jpeg_create_decompress(cinfo);
  cinfo->src = &reinterpret_cast<Source*>(cinfo->client_data)->pub;
  jpeg_read_header(cinfo, TRUE);
  cinfo->out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(cinfo);
  out->width = cinfo->output_width;
  out->height = cinfo->output_height;
  if (uint64_t{out->width} * out->height > kMaxImagePixels) return Outcome::kTooLarge;
  jpeg_start_decompress(cinfo);
  const size_t stride = size_t{cinfo->output_width} * 3;
  while (cinfo->output_scanline < cinfo->output_height) {
    const bool whole = out->want - out->have >= stride;
    if (!whole) out->row->resize(stride);
    JSAMPROW row = whole ? out->dst + out->have : out->row->data();
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
    const size_t take = whole ? stride : out->want - out->have;
    if (!whole) std::memcpy(out->dst + out->have, row, take);
    out->have += take;
  }
  jpeg_finish_decompress(cinfo);
  return Outcome::kDone;
}

}  // namespace

Status DecodeTightJpeg(Reader& r, size_t n, std::span<Color> colors) {
  Source src;  // the chunk is left unwritten until it is read into
  src.pub = {};
  src.reader = &r;
  src.left = n;
  src.pub.init_source = initSource;
  src.pub.fill_input_buffer = fillInput;
  src.pub.skip_input_data = skipInput;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = termSource;

  ErrorManager err{};
  jpeg_std_error(&err.pub);
  err.pub.error_exit = errorExit;
  err.pub.output_message = outputMessage;

  jpeg_decompress_struct cinfo{};
  cinfo.err = &err.pub;
  cinfo.client_data = &src;

  std::vector<uint8_t> row;
  Output out{reinterpret_cast<uint8_t*>(colors.data()), colors.size_bytes(), 0, &row};
  const Outcome outcome = decompress(&cinfo, &err, &out);
  jpeg_destroy_decompress(&cinfo);

  switch (src.failure) {
    case SourceFailure::kConnection:
      return Err("jpeg decoding returned nil (usually a result of the network being closed)");
    case SourceFailure::kEmpty:
      return Err("could not decode jpeg: JPEG error: input is empty");
    case SourceFailure::kNone:
      break;
  }
  if (outcome == Outcome::kFailed) {
    return Err(std::string("could not decode jpeg: JPEG error: ") + err.message);
  }
  if (outcome == Outcome::kTooLarge) {
    return Err("could not decode jpeg: image of " + std::to_string(out.width) + "x" +
               std::to_string(out.height) + " pixels is too large");
  }
  if (src.left > 0) {
    if (Status st = r.Skip(src.left); !st) return st;
  }
  if (out.have < out.want) return ErrEOF();
  return {};
}

}  // namespace vncclient
