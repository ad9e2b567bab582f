#include "vncclient/tight_jpeg.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

namespace vncclient {

namespace {

constexpr size_t kChunk = 16384;
constexpr size_t kMaxBlockRows = 16;
// An image beyond the largest desktop is refused before libjpeg sizes its
// buffers after the header's claim.
constexpr uint64_t kMaxImagePixels = 5120 * 2880;
constexpr char kEmptyInput[] = "could not decode jpeg: JPEG error: input is empty";

// libjpeg's fatal errors leave through longjmp to the setjmp of the function
// that called it. Nothing between the two has a destructor to skip.
struct ErrorManager {
  jpeg_error_mgr pub;  // first, so that libjpeg's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void errorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void outputMessage(j_common_ptr) {}  // warnings about damaged data stay quiet

// libjpeg-turbo writes four-byte pixels in these orders itself; the fourth
// byte becomes 0xFF.
J_COLOR_SPACE directSpace(const Canvas32& canvas) {
#ifdef JCS_EXTENSIONS
  const int r = canvas.RShift / 8, g = canvas.GShift / 8, b = canvas.BShift / 8;
  if (g == 1 && r == 0 && b == 2) return JCS_EXT_RGBX;
  if (g == 1 && r == 2 && b == 0) return JCS_EXT_BGRX;
  if (g == 2 && r == 3 && b == 1) return JCS_EXT_XBGR;
  if (g == 2 && r == 1 && b == 3) return JCS_EXT_XRGB;
#else
  (void)canvas;
#endif
  return JCS_RGB;
}

// Where the decoded rows go: the canvas's own rows when the image is as wide
// as the rectangle and libjpeg writes the canvas's order, else a scratch row
// from which each pixel is placed where the rectangle's row order puts it.
struct RowPlacer {
  const Rectangle& rect;
  const Canvas32& canvas;
  bool direct;
  std::vector<uint8_t>& scratch;
  size_t placed = 0;  // pixels of the rectangle done, in the general case

  JSAMPROW target(JDIMENSION row, size_t stride, size_t i) {
    if (direct && row < rect.Height)
      return reinterpret_cast<JSAMPROW>(canvas.Row(rect.Y + row, rect.X));
    return scratch.data() + i * stride;
  }

  void place(size_t rows, JDIMENSION width) {
    if (direct) return;
    const size_t want = size_t{rect.Width} * rect.Height;
    const auto* colors = reinterpret_cast<const Color*>(scratch.data());
    for (size_t k = 0; k < rows * width && placed < want; ++k, ++placed) {
      *canvas.Row(rect.Y + placed / rect.Width, rect.X + placed % rect.Width) =
          canvas.Map(colors[k]);
    }
  }
};

}  // namespace

struct JpegDecompressor::State {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  bool created = false;
  std::vector<uint8_t> scratch;
  JDIMENSION width = 0, height = 0;  // of the image whose header was read
};

namespace {

void startImage(JpegDecompressor::State* s, const std::vector<uint8_t>& data) {
  if (!s->created) {
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
  }
  jpeg_mem_src(&s->cinfo, const_cast<unsigned char*>(data.data()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&s->cinfo, TRUE);
}

// Everything that can longjmp happens in these two; nothing in them has a
// destructor to skip.
bool readHeader(JpegDecompressor::State* s, const std::vector<uint8_t>& data) {
  if (setjmp(s->err.jump)) return false;
  startImage(s, data);
  s->cinfo.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&s->cinfo);
  s->width = s->cinfo.output_width;
  s->height = s->cinfo.output_height;
  jpeg_abort_decompress(&s->cinfo);
  return true;
}

bool decompress(JpegDecompressor::State* s, const std::vector<uint8_t>& data, RowPlacer* placer) {
  jpeg_decompress_struct* cinfo = &s->cinfo;
  if (setjmp(s->err.jump)) return false;
  startImage(s, data);
  jpeg_calc_output_dimensions(cinfo);
  const J_COLOR_SPACE space = directSpace(placer->canvas);
  placer->direct = space != JCS_RGB && cinfo->output_width == placer->rect.Width;
  cinfo->out_color_space = placer->direct ? space : JCS_RGB;
  jpeg_start_decompress(cinfo);
  const size_t stride = size_t{cinfo->output_width} * size_t(cinfo->out_color_components);
  if (placer->scratch.size() < kMaxBlockRows * stride)
    placer->scratch.resize(kMaxBlockRows * stride);
  JSAMPROW rows[kMaxBlockRows];
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION first = cinfo->output_scanline;
    const size_t n = std::min<size_t>(kMaxBlockRows, cinfo->output_height - first);
    for (size_t i = 0; i < n; ++i) rows[i] = placer->target(JDIMENSION(first + i), stride, i);
    const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, JDIMENSION(n));
    if (got == 0) break;
    placer->place(got, cinfo->output_width);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

JpegDecompressor::JpegDecompressor() : state_(std::make_unique<State>()) {
  State& s = *state_;
  jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = errorExit;
  s.err.pub.output_message = outputMessage;
  s.cinfo.err = &s.err.pub;
}

JpegDecompressor::~JpegDecompressor() {
  if (state_->created) jpeg_destroy_decompress(&state_->cinfo);
}

namespace {

// A failed decompressor is made anew for the next image.
Error failure(JpegDecompressor::State& s) {
  jpeg_destroy_decompress(&s.cinfo);
  s.created = false;
  return Err(std::string("could not decode jpeg: JPEG error: ") + s.err.message);
}

Status readBytes(Reader& r, size_t n, std::vector<uint8_t>& data) {
  if (n == 0) return Err(kEmptyInput);
  data.resize(n);
  for (size_t got = 0; got < n;) {
    const size_t k = std::min(kChunk, n - got);
    if (Status st = r.ReadFull(data.data() + got, k); !st) {
      if (st.error().kind != ErrorKind::EndOfStream) {
        return Err("jpeg decoding returned nil (usually a result of the network being closed)");
      }
      if (got == 0) return Err(kEmptyInput);
      return st;
    }
    got += k;
  }
  return {};
}

}  // namespace

Status JpegDecompressor::Read(Reader& r, size_t n, size_t pixels, JpegImage& image) {
  if (Status st = readBytes(r, n, image.Data); !st) return st;
  State& s = *state_;
  if (!readHeader(&s, image.Data)) return failure(s);
  if (uint64_t{s.width} * s.height > kMaxImagePixels) {
    return Err("could not decode jpeg: image of " + std::to_string(s.width) + "x" +
               std::to_string(s.height) + " pixels is too large");
  }
  if (uint64_t{s.width} * s.height < pixels) return ErrEOF();
  return {};
}

Status JpegDecompressor::Paint(const JpegImage& image, const Rectangle& rect,
                               const Canvas32& canvas) {
  State& s = *state_;
  RowPlacer placer{rect, canvas, false, s.scratch};
  if (!decompress(&s, image.Data, &placer)) return failure(s);
  return {};
}

Status JpegImage::PaintInto(const Rectangle& rect, const Canvas32& canvas) const {
  thread_local JpegDecompressor decompressor;
  return decompressor.Paint(*this, rect, canvas);
}

}  // namespace vncclient
