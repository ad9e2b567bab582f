/*
 * Runs the wx tests on a RecordingApp with its events bound.
 */
#include "recording_app.h"
#include "wx_test_main.h"

int main(int argc, char** argv) {
  auto* app = new RecordingApp;
  app->BindEvents();
  return RunWxTests(argc, argv, app);
}
