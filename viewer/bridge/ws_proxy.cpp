#include "ws_proxy.h"

#include "throw_error.h"

vncclient::Result<std::unique_ptr<WsBridge>> wsProxy(const std::string& address,
                                                     const std::string& cookie) {
  return WsBridge::Open(address, cookie, [](const vncclient::Error& e) { throwError(e); });
}
