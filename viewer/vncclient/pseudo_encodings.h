// The pseudo-encodings: negative encoding numbers through which the viewer
// announces what else it understands and the picture settings it wants. Some
// come back as pseudo-rectangles inside a framebuffer update.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vncclient/encoding.h"

namespace vncclient {

// Announce-only kinds: their Read refuses any rectangle bearing their number.
class CompressLevel : public Encoding {
 public:
  explicit CompressLevel(uint32_t level) : Level(level) {}
  uint32_t Level;
  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader&) override;
  int Size() const override { return 0; }
  int32_t Type() const override { return static_cast<int32_t>(Level - 256u); }
};

class FineQualityLevel : public Encoding {
 public:
  explicit FineQualityLevel(uint32_t level) : Level(level) {}
  uint32_t Level;
  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader&) override;
  int Size() const override { return 0; }
  int32_t Type() const override { return static_cast<int32_t>(Level - 512u); }
};

class SubsampleLevel : public Encoding {
 public:
  explicit SubsampleLevel(uint32_t level) : Level(level) {}
  uint32_t Level;
  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader&) override;
  int Size() const override { return 0; }
  int32_t Type() const override { return static_cast<int32_t>(Level - 768u); }
};

class ContinuousUpdates : public Encoding {
 public:
  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader&) override;
  int Size() const override { return 0; }
  int32_t Type() const override { return -313; }
};

class Fence : public Encoding {
 public:
  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader&) override;
  int Size() const override { return 0; }
  int32_t Type() const override { return -312; }
};

// Ends the framebuffer update that carries it.
class LastRect : public Encoding {
 public:
  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader&) override;
  int Size() const override { return 0; }
  int32_t Type() const override { return -224; }
};

// The desktop's new size, in the rectangle's header.
class NewFBSize : public Encoding {
 public:
  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader&) override;
  int Size() const override { return 0; }
  int32_t Type() const override { return -223; }
  void HandTo(RectangleHandler& handler, const Rectangle& rect) const override {
    handler.DesktopSize(rect);
  }
};

// One screen of a desktop layout; the same 16 bytes as in SetDesktopSize.
struct ScreenInfo {
  uint32_t Id = 0;
  uint16_t X = 0, Y = 0, Width = 0, Height = 0;
  uint32_t Flags = 0;
};

class ExtendedDesktopSize : public Encoding {
 public:
  uint8_t ScreenCount = 0;
  std::vector<ScreenInfo> Screens;
  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader& r) override;
  int Size() const override { return 0; }
  int32_t Type() const override { return -308; }
  void HandTo(RectangleHandler& handler, const Rectangle& rect) const override {
    handler.DesktopSize(rect);
  }
};

class DesktopName : public Encoding {
 public:
  uint32_t Length = 0;
  std::string Name;  // the bytes as sent, unchecked
  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader& r) override;
  int Size() const override { return 0; }
  int32_t Type() const override { return -307; }
  void HandTo(RectangleHandler& handler, const Rectangle& rect) const override {
    handler.DesktopChange(rect);
  }
};

}  // namespace vncclient
