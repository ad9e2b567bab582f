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

// The general case: the decoded rows land in a block of scratch rows, and
// each pixel goes where the rectangle's row order puts it.
struct PixelPlacer {
  const Rectangle& rect;
  const Canvas32& canvas;
  size_t placed = 0;  // pixels of the rectangle done

  void place(const uint8_t* rgb, size_t pixels) {
    const size_t want = size_t{rect.Width} * rect.Height;
    const auto* colors = reinterpret_cast<const Color*>(rgb);
    for (size_t k = 0; k < pixels && placed < want; ++k, ++placed) {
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
  std::vector<JSAMPROW> rows;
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

// Everything that can longjmp happens in readHeader and decompress, and in
// what they call; nothing there has a destructor to skip.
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

// The image as wide as the rectangle, in the canvas's own order: libjpeg
// writes the canvas's rows itself; rows past the rectangle go to one scratch
// row.
void decodeInPlace(JpegDecompressor::State* s, const Rectangle& rect, const Canvas32& canvas) {
  jpeg_decompress_struct* cinfo = &s->cinfo;
  jpeg_start_decompress(cinfo);
  const JDIMENSION height = cinfo->output_height;
  s->scratch.resize(size_t{cinfo->output_width} * 4);
  s->rows.resize(height);
  for (JDIMENSION y = 0; y < height; ++y) {
    s->rows[y] = y < rect.Height ? reinterpret_cast<JSAMPROW>(canvas.Row(rect.Y + y, rect.X))
                                 : s->scratch.data();
  }
  while (cinfo->output_scanline < height) {
    const JDIMENSION at = cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, s->rows.data() + at, height - at) == 0) break;
  }
}

void decodeAndPlace(JpegDecompressor::State* s, const Rectangle& rect, const Canvas32& canvas) {
  jpeg_decompress_struct* cinfo = &s->cinfo;
  cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  const size_t stride = size_t{cinfo->output_width} * 3;
  s->scratch.resize(kMaxBlockRows * stride);
  JSAMPROW rows[kMaxBlockRows];
  for (size_t i = 0; i < kMaxBlockRows; ++i) rows[i] = s->scratch.data() + i * stride;
  PixelPlacer placer{rect, canvas};
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, JDIMENSION(kMaxBlockRows));
    if (got == 0) break;
    placer.place(s->scratch.data(), size_t{got} * cinfo->output_width);
  }
}

bool decompress(JpegDecompressor::State* s, const std::vector<uint8_t>& data, const Rectangle& rect,
                const Canvas32& canvas) {
  if (setjmp(s->err.jump)) return false;
  startImage(s, data);
  jpeg_calc_output_dimensions(&s->cinfo);
  const J_COLOR_SPACE space = directSpace(canvas);
  if (space != JCS_RGB && s->cinfo.output_width == rect.Width) {
    s->cinfo.out_color_space = space;
    decodeInPlace(s, rect, canvas);
  } else {
    decodeAndPlace(s, rect, canvas);
  }
  jpeg_finish_decompress(&s->cinfo);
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
  if (!decompress(&s, image.Data, rect, canvas)) return failure(s);
  return {};
}

Status JpegImage::PaintInto(const Rectangle& rect, const Canvas32& canvas) const {
  thread_local JpegDecompressor decompressor;
  return decompressor.Paint(*this, rect, canvas);
}

}  // namespace vncclient
