// panoview: an RFB (VNC) viewer.
#include "startup.h"

int main(int argc, char** argv) { runViewer(argc, argv); }
