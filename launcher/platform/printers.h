// The machine's printers, as the CUPS server lists them.
#pragma once

#include <string>
#include <vector>

struct PrinterList {
  // In the server's order; instances read "queue/instance".
  std::vector<std::string> names;
  // The destination marked default; empty when there is none.
  std::string defaultName;
};

// Asks the CUPS server (CUPS_SERVER and the client configuration choose
// which). No answer gives an empty list.
PrinterList ListPrinters();
