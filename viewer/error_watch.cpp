#include "error_watch.h"

#include "error_box.h"
#include "process_end.h"
#include "readable_text.h"

void watchErrors(std::shared_ptr<vncclient::ErrorChannel> errors) {
  const vncclient::Error error = errors->Take();
  if (error.kind != vncclient::ErrorKind::EndOfStream) {
    showErrorBox(readableText(error.text));
  }
  endProcess(0);
}
