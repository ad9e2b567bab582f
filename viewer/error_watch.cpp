#include "error_watch.h"

#include "bridge/ws_proxy.h"
#include "error_box.h"
#include "process_end.h"

void watchErrors(std::shared_ptr<vncclient::ErrorChannel> errors) {
  const vncclient::Error error = withLinkCause(errors->Take());
  if (error.kind != vncclient::ErrorKind::EndOfStream) {
    showErrorBox(error.text);
  }
  endProcess(0);
}
