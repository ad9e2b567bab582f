/*
 * Lists the CUPS destinations with any instance suffix, picks out the default, and frees the
 * library's array.
 */
#include "platform/printers.h"

#include <cups/cups.h>

PrinterList ListPrinters() {
  PrinterList list;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    std::string name = dests[i].name;
    // Instance "draft" of queue "lab" becomes "lab/draft".
    if (dests[i].instance) name += std::string("/") + dests[i].instance;
    if (dests[i].is_default) list.defaultName = name;
    list.names.push_back(std::move(name));
  }
  cupsFreeDests(count, dests);
  return list;
}
