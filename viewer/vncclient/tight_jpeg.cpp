#include "vncclient/tight_jpeg.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <string>

#include "vncclient/color_rows.h"

namespace vncclient {

namespace {

constexpr size_t kChunk = 16384;
constexpr size_t kBlockBytes = 48 * 1024;
constexpr size_t kMaxBlockRows = 64;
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
      if (st.error().kind != ErrorKind::EndOfStream) {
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

}  // namespace

// libjpeg's structs stay at one address for the decompressor's life.
struct TightJpegDecoder::State {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  Source src;  // its chunk is left unwritten until it is read into
  bool created = false;
  std::unique_ptr<uint8_t[]> block;  // decoded rows on their way to the colours
  size_t blockCapacity = 0;          // in bytes
  JDIMENSION width = 0, height = 0;  // of the image under way
};

TightJpegDecoder::TightJpegDecoder() : state_(std::make_unique<State>()) {
  State& s = *state_;
  jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = errorExit;
  s.err.pub.output_message = outputMessage;
  s.cinfo.err = &s.err.pub;
  s.cinfo.client_data = &s.src;
}

TightJpegDecoder::~TightJpegDecoder() { jpeg_destroy_decompress(&state_->cinfo); }

namespace {

// Everything that can longjmp happens in here; nothing in it has a
// destructor to skip.
Outcome decompress(TightJpegDecoder::State* s, size_t want, std::vector<Color>* colors) {
  jpeg_decompress_struct* cinfo = &s->cinfo;
  if (setjmp(s->err.jump)) return Outcome::kFailed;
  if (!s->created) {
    jpeg_create_decompress(cinfo);
    s->created = true;
  }
  cinfo->src = &s->src.pub;
  jpeg_read_header(cinfo, TRUE);
  cinfo->out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(cinfo);
  s->width = cinfo->output_width;
  s->height = cinfo->output_height;
  if (uint64_t{s->width} * s->height > kMaxImagePixels) return Outcome::kTooLarge;
  jpeg_start_decompress(cinfo);
  // Several rows per call into a block that stays in the cache, then one
  // append of as many of them as the rectangle takes.
  const size_t stride = size_t{cinfo->output_width} * 3;
  const size_t rowsPerBlock =
      std::clamp<size_t>(kBlockBytes / std::max<size_t>(stride, 1), 1, kMaxBlockRows);
  if (s->blockCapacity < rowsPerBlock * stride) {
    s->block = std::make_unique_for_overwrite<uint8_t[]>(rowsPerBlock * stride);
    s->blockCapacity = rowsPerBlock * stride;
  }
  JSAMPROW rows[kMaxBlockRows];
  for (size_t i = 0; i < rowsPerBlock; ++i) rows[i] = s->block.get() + i * stride;
  const auto* blockColors = reinterpret_cast<const Color*>(s->block.get());
  colors->reserve(want);
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION got =
        jpeg_read_scanlines(cinfo, rows,
                            static_cast<JDIMENSION>(std::min<size_t>(
                                rowsPerBlock, cinfo->output_height - cinfo->output_scanline)));
    if (got == 0) break;
    AppendColors(*colors, blockColors,
                 std::min<size_t>(size_t{got} * cinfo->output_width, want - colors->size()));
  }
  jpeg_finish_decompress(cinfo);
  return Outcome::kDone;
}

}  // namespace

Status TightJpegDecoder::Decode(Reader& r, size_t n, size_t pixels, std::vector<Color>& colors) {
  State& s = *state_;
  Source& src = s.src;
  src.pub = {};
  src.pub.init_source = initSource;
  src.pub.fill_input_buffer = fillInput;
  src.pub.skip_input_data = skipInput;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = termSource;
  src.reader = &r;
  src.left = n;
  src.anyRead = src.ended = false;
  src.failure = SourceFailure::kNone;

  const Outcome outcome = decompress(&s, pixels, &colors);
  if (outcome != Outcome::kDone) {
    // A failed decompressor is made anew for the next image.
    jpeg_destroy_decompress(&s.cinfo);
    s.created = false;
  }
  switch (src.failure) {
    case SourceFailure::kConnection:
      return Err("jpeg decoding returned nil (usually a result of the network being closed)");
    case SourceFailure::kEmpty:
      return Err("could not decode jpeg: JPEG error: input is empty");
    case SourceFailure::kNone:
      break;
  }
  if (outcome == Outcome::kFailed) {
    return Err(std::string("could not decode jpeg: JPEG error: ") + s.err.message);
  }
  if (outcome == Outcome::kTooLarge) {
    return Err("could not decode jpeg: image of " + std::to_string(s.width) + "x" +
               std::to_string(s.height) + " pixels is too large");
  }
  if (src.left > 0) {
    if (Status st = r.Skip(src.left); !st) return st;
  }
  if (colors.size() < pixels) return ErrEOF();
  return {};
}

}  // namespace vncclient
