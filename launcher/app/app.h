// The launcher's application object: the state of one connection, the
// handlers of every worker and child-process event, start-up and shutdown.
#pragma once

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/forward_watch.h"
#include "app/print_job.h"
#include "app/private_file.h"
#include "app/shown_boxes.h"
#include "app/workers.h"

class VaskNxFrame;
class VaskNxSession;
class VaskNxLogin;
struct InstallationPlaces;
class VaskNxProcess;
class SshTunnel;
class OpensshProcess;
class SftpThread;
struct DownloadedFile;

class VaskNxApp : public wxApp {
 public:
  VaskNxApp();
  ~VaskNxApp() override;

  // Start-up: binds the events, shows the window, initialises libssh and
  // starts the update check.
  bool OnInit() override;

  // What the window calls. Virtual, like the printer queries below, so that
  // tests can put a recording application behind a real window.
  //
  // The exit path, called by the window's close handler, which SIGTERM,
  // SIGINT and SIGHUP go through as well. It returns at once, also inside a
  // yield: the window is hidden, every worker is asked to stop, and the
  // window is destroyed once all have been joined and the print jobs have
  // ended. Print jobs still running after shutdownWaitLimit are ended,
  // their documents kept for the next sign-in; a worker still running then,
  // or a message box still shown (a signal came while it waited for the
  // user), makes the program leave at once (leaveAtOnce), without running
  // destructors.
  virtual void Shutdown();
  // The connect button's action.
  virtual void ToggleConnection(const std::string& user, const std::string& password);

  // Connection lifecycle.
  void Login(const std::string& user, const std::string& password);
  void Disconnect();
  void DeletePrinterThread();
  void DeleteTunnel();
  std::string GetHardwareKey();
  int32_t GetColourDepth();
  std::string GetClientVersion();
  std::string GetProtocol();
  std::string GetLink();
  std::string DefaultBrand();

  // The printer names with which the window fills its printer choice.
  virtual wxString GetDefaultPrinterName();
  virtual wxArrayString GetPrinterNames();
  // Shows `text` in a message box under `caption` and waits for its OK.
  virtual void ShowMessage(const wxString& text, const wxString& caption);

  // Event handlers, bound by OnInit.
  void OnLoginFailed(wxThreadEvent& event);
  void OnLoginSucceeded(wxThreadEvent& event);
  void OnSessionGranted(wxThreadEvent& event);
  void OnUpdateAvailable(wxThreadEvent& event);
  void OnSessionFailed(wxThreadEvent& event);
  void OnSessionReady(wxThreadEvent& event);
  void OnSessionConnected(wxThreadEvent& event);
  void OnSessionFinished(wxThreadEvent& event);
  void OnPrinterFailed(wxThreadEvent& event);
  void OnPrinterFinished(wxThreadEvent& event);
  void OnPrinterConnected(wxThreadEvent& event);
  void OnPrinterJob(wxThreadEvent& event);
  void OnPrinterStatus(wxThreadEvent& event);
  void OnPrintJobEnd(wxCommandEvent& event);
  void OnDesktopEnd(wxCommandEvent& event);
  void OnXServerEnd(wxCommandEvent& event);
  void OnSshEnd(wxCommandEvent& event);
  void OnEndSession(wxCloseEvent& event);

  // Connects the event types to their handlers. OnInit calls it;
  // tests that drive the handlers without OnInit call it themselves.
  void BindEvents();

  // Owned watchers of the three long-running children; null: none runs.
  VaskNxProcess* desktopProcess = nullptr;
  VaskNxProcess* xServerProcess = nullptr;
  VaskNxProcess* sshProcess = nullptr;
  // Set by Disconnect: the desktop program's end that follows was asked for.
  bool desktopStopAsked = false;
  // Reads the tunnel-mode ssh's progress for as long as it runs; the
  // session's other programs start only once its forwards listen, and the
  // session fails when that takes longer than `tunnelWait`.
  std::unique_ptr<ForwardWatch> tunnelWatch;
  std::chrono::milliseconds tunnelWait = std::chrono::seconds(30);
  // The NX proxy's options, the session's cookie among them, for as long
  // as the proxy runs.
  std::unique_ptr<PrivateFile> nxOptionsFile;
  // What the session strategy's Connect returned besides the session.
  std::pair<SshTunnel*, OpensshProcess*> activeConnection;
  // Every worker thread, from its start until it has been joined.
  Workers workers{[this](Worker& worker) { OnWorkerJoined(worker); }};
  // The current printing worker, one of `workers`; its end event joins it
  // and clears this.
  SftpThread* printerThread = nullptr;
  // Whether that worker is signed in at the printing host now.
  bool printerConnected = false;
  // The user of the service whose documents the worker fetches: their kept
  // documents print when it signs in, and their documents that fail to
  // print are kept for them.
  std::string printingUser;
  // The print commands that run now.
  PrintJobs printJobs;
  // The main window. Shutdown clears it when it destroys the window, and
  // events that arrive after that are dropped, so handlers may use it freely.
  VaskNxFrame* frame = nullptr;
  // The message boxes that wait for the user now.
  ShownBoxes shownBoxes;
  // How long the exit waits for the workers and the print jobs.
  std::chrono::milliseconds shutdownWaitLimit = std::chrono::seconds(10);
  // Ends the program when a worker cannot be joined: what is buffered is
  // written, and no destructor runs while the worker may still use what it
  // would destroy.
  std::function<void()> leaveAtOnce = &VaskNxApp::LeaveWithoutDestructors;

 private:
  // Desktop status and printer status "Not Connected", button "Connect".
  void ShowNotConnected();
  // Stops what serves the desktop program once it has gone: the tunnel-mode
  // ssh, the printing worker and the tunnel.
  void StopSessionHelpers();
  // What a granted session starts once its forward listens, and the end of
  // one whose forward failed.
  void StartPrinterThread(const VaskNxLogin& login);
  void FailForward(const std::string& text);
  // Starting a ready session: the tunnel-mode ssh, then, once its forwards
  // listen, the mapping scripts of the session's shares; the desktop program.
  void StartTunnel(const VaskNxSession& session, const InstallationPlaces& places);
  void StartTunnelPrograms(const VaskNxSession& session, const InstallationPlaces& places);
  void StartDesktop(const VaskNxSession& session, const InstallationPlaces& places);
  // A session whose programs cannot all start: clean up as after the
  // desktop's end and show `text` (nothing when it is empty).
  void FailSessionStart(const std::string& text);
  // Joins and frees the tunnel thread whose last event this is; false when
  // no tunnel thread sent it.
  bool FreeEndedTunnel(const wxThreadEvent& event);
  // Forgets a joined worker; the files of a printing worker that could not
  // hand them over any more are printed now.
  void OnWorkerJoined(Worker& worker);
  void Print(const DownloadedFile& file);
  void Print(const PrintDocument& document);
  // The documents of the printing user that an earlier print or exit kept.
  void PrintKeptDocuments();

  // Binds one event type to a handler that runs only while the window lives.
  template <typename Event>
  void BindWhileWindowLives(const wxEventTypeTag<Event>& type, void (VaskNxApp::*handler)(Event&));
  // The same for a handler that starts something or asks the user: it does
  // not run once the exit has begun.
  template <typename Event>
  void BindUntilShutdown(const wxEventTypeTag<Event>& type, void (VaskNxApp::*handler)(Event&));

  static void LeaveWithoutDestructors();
  // SIGTERM, SIGINT and SIGHUP, called on the main thread by the toolkit.
  static void OnEndSignal(int signal);

  // The exit's wait, one look at a time, and its end.
  void OnShutdownWait(wxTimerEvent& event);
  bool ShutdownWaitIsOver();
  void FinishShutdown();

  // Whether a box tells of a printing failure now, and how many failures
  // have come since it opened.
  bool printerFailureShown = false;
  int failuresWhileShown = 0;

  // Set once Shutdown has begun; a second close request finds it set, and
  // no login, session, desktop program or worker starts after it.
  bool shuttingDown = false;
  wxTimer shutdownWait;
  std::chrono::steady_clock::time_point shutdownDeadline;

  wxDECLARE_EVENT_TABLE();
};
