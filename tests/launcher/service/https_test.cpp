// The launcher's three requests over real HTTPS against the stand-in service.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "../ssh/loopback.h"
#include "devstack_client.h"
#include "event_recorder.h"
#include "service/broker_login.h"
#include "service/sha256_hex.h"
#include "service/update_check.h"
#include "service/websock_desktop_session.h"

namespace {

using nlohmann::json;

// Short limits, so that a stalling server fails the test quickly.
const HttpsLimits kQuick{.connect = std::chrono::seconds(1), .total = std::chrono::seconds(2)};

// The failure texts of the redirect guard, shared by the broker, proxy and update tests.
const std::string kAwayFromHttps = "Refused to follow a redirect away from HTTPS";
const std::string kToAnotherServer = "Refused to follow a redirect to another server";

// A reply with an empty body that sends the client to `location` under the given redirect status.
nlohmann::json Redirect(int status, const std::string& location) {
  return {{"status", status}, {"body", ""}, {"headers", {{"Location", location}}}};
}

// The same stand-in service under another name: another origin, whose
// requests the service's log shows all the same.
std::string OtherOrigin(const std::string& path) {
  // The same port as Host() but the address instead of the localhost name, so a redirect here
  // counts as another server.
  return "https://127.0.0.1:" + devstack::Env("DEVSTACK_PORT") + path;
}

// The login most tests use; its fields reappear in the JSON that PostsTheLoginAsSortedCompactJson
// expects.
const VaskNxLogin kLogin("ann", "secret", "serial-1", "corvelline-desktop-client-win32-v3.0.3", "",
                         "corvelline", 24, false, "vnc", false, false, "lan");

// Each test runs the real login thread against the test service and reads the event that the
// thread queues to the recorder.
class BrokerLogin : public testing::Test {
 protected:
  // Runs one login thread against `url` and returns its one event.
  wxThreadEvent& Login(const VaskNxLogin& login,
                       const std::string& url = devstack::Url("/session/start/"),
                       const std::string& ca = devstack::Ca(), HttpsLimits limits = {}) {
    VentroluxServerLookup lookup(url, ca, limits);
    // Counting from the current size lets one test run several logins and still wait for the
    // newest event alone.
    const size_t before = events.events.size();
    const std::unique_ptr<Worker> thread(lookup.CreateThread(&events, login));
    EXPECT_EQ(thread->Run(), wxTHREAD_NO_ERROR);
    EXPECT_TRUE(events.WaitFor(before + 1));
    // The thread is joined only after its event has been pumped through, so its work is over
    // before the event is read.
    thread->Wait();
    // Events are held by unique_ptr, so this reference stays valid while later logins grow the
    // vector.
    return *events.events.back();
  }

  // Expects a failed login and returns the text that it carries.
  std::string Failure(const VaskNxLogin& login = kLogin,
                      const std::string& url = devstack::Url("/session/start/"),
                      const std::string& ca = devstack::Ca(), HttpsLimits limits = {}) {
    wxThreadEvent& event = Login(login, url, ca, limits);
    EXPECT_EQ(event.GetEventType(), EVT_LOGIN_FAILED);
    return event.GetPayload<std::string>();
  }

  EventRecorder events;
};

// The event carries the id −1 and pairs the parsed server with the login it was made for.
TEST_F(BrokerLogin, NamesTheServerWithAndWithoutIp) {
  struct Case {
    std::string reply, host, ip;
  };
  const Case cases[] = {{R"({"host":"a","port":22})", "a", "a"},
                        {R"({"host":"a","port":22,"ip":"10.0.0.5"})", "a", "10.0.0.5"}};
  for (const Case& c : cases) {
    devstack::Choose({{"/session/start/", devstack::Reply(200, c.reply)}});
    wxThreadEvent& event = Login(kLogin);
    ASSERT_EQ(event.GetEventType(), EVT_LOGIN_SUCCEEDED);
    EXPECT_EQ(event.GetId(), -1);
    const auto [server, login] = event.GetPayload<ServerAndLogin>();
    EXPECT_EQ(server.GetHost(), c.host);
    EXPECT_EQ(server.GetIp(), c.ip);
    EXPECT_EQ(server.GetPort(), 22);
    EXPECT_EQ(login.GetUsername(), "ann");
    EXPECT_EQ(login.GetLink(), "lan");
  }
}

// Only 403, 402 and 423 have texts of their own. Any other status, 401 and 500 included, gets the
// generic text, and the body is not read.
TEST_F(BrokerLogin, ShowsEachStatusItsOwnText) {
  struct Case {
    int status;
    std::string text;
  };
  const Case cases[] = {{403, "User name or password incorrect"},
                        {402, "Your account has been suspended,\nplease contact support"},
                        {423, "Invalid serial number"},
                        {401, "An error has occurred"},
                        {500, "An error has occurred"}};
  for (const Case& c : cases) {
    devstack::Choose({{"/session/start/", devstack::Reply(c.status, "{}")}});
    EXPECT_EQ(Failure(), c.text) << c.status;
  }
}

// A success status whose body has no port fails with the body as its text, the way
// ParseBrokerReply does.
TEST_F(BrokerLogin, ShowsAReplyWithoutPortAsItself) {
  const std::string reply = R"({"host":"a", "note":"no port today"})";
  devstack::Choose({{"/session/start/", devstack::Reply(200, reply)}});
  EXPECT_EQ(Failure(), reply);
}

// The status judged is the one after the redirect: a 423 at the new path fails as a direct 423
// would.
TEST_F(BrokerLogin, FollowsRedirectsAndJudgesTheFinalStatus) {
  const json moved = {
      {"status", 302}, {"body", ""}, {"headers", {{"Location", "/session/moved/"}}}};
  devstack::Choose({{"/session/start/", moved},
                    {"/session/moved/", devstack::Reply(200, R"({"host":"b","port":2})")}});
  wxThreadEvent& event = Login(kLogin);
  ASSERT_EQ(event.GetEventType(), EVT_LOGIN_SUCCEEDED);
  EXPECT_EQ(event.GetPayload<ServerAndLogin>().first.GetHost(), "b");

  devstack::Choose({{"/session/start/", moved}, {"/session/moved/", devstack::Reply(423, "")}});
  EXPECT_EQ(Failure(), "Invalid serial number");
}

// Fields are percent-encoded except letters, digits and -._~, and a space becomes %20, not +. They
// come in the order u, p, s, h. s is a 16-character alphanumeric salt, and h is the hex SHA-256 of
// the serial followed by that salt. Two logins must draw different salts.
TEST_F(BrokerLogin, PostsTheEscapedFormWithAFreshSaltAndTheSerialsHash) {
  struct Case {
    std::string user, password, start;
  };
  const Case cases[] = {{"a&b c", "p=1%\xc3\xbc", "u=a%26b%20c&p=p%3D1%25%C3%BC&s="},
                        {"x-._~", "", "u=x-._~&p=&s="}};
  std::set<std::string> salts;
  for (const Case& c : cases) {
    devstack::Choose({{"/session/start/", devstack::Reply(200, R"({"host":"a","port":22})")}});
    Login(VaskNxLogin(c.user, c.password, "serial-1", "", "", "", 24, false, "vnc", false, false,
                      ""));
    const auto requests = devstack::Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/x-www-form-urlencoded");
    const std::string body = requests[0]["body"];
    ASSERT_TRUE(body.starts_with(c.start)) << body;
    std::smatch parts;
    const std::string rest = body.substr(c.start.size());
    ASSERT_TRUE(std::regex_match(rest, parts, std::regex("([0-9a-zA-Z]{16})&h=([0-9a-f]{64})")))
        << body;
    EXPECT_EQ(parts[2].str(), Sha256Hex("serial-1" + parts[1].str()));
    salts.insert(parts[1].str());
  }
  EXPECT_EQ(salts.size(), 2u);
}

TEST_F(BrokerLogin, RefusesAnUntrustedCertificateAndAWrongHostName) {
  // Both refusals give libcurl's certificate-verification text, and neither connection gets as far
  // as a request, so the log stays empty.
  const std::string refused = curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION);
  devstack::Choose({{"/session/start/", devstack::Reply(200, R"({"host":"a","port":22})")}});
  // Without the test CA only the system's trust store counts.
  EXPECT_EQ(Failure(kLogin, devstack::Url("/session/start/"), ""), refused);
  // Reached by address on the service's second port, this fails the host name check even with the
  // test CA.
  const std::string wrongName =
      "https://127.0.0.1:" + devstack::Env("DEVSTACK_WRONG_NAME_PORT") + "/session/start/";
  EXPECT_EQ(Failure(kLogin, wrongName), refused);
  EXPECT_TRUE(devstack::Requests().empty());
}

TEST_F(BrokerLogin, RefusesAReplyBeyondTheLongestResponse) {
  // The padding alone fills the longest response, so the JSON plus the padding exceeds it, and the
  // transfer is aborted with libcurl's write error.
  const std::string padding(kLongestResponse, ' ');
  devstack::Choose(
      {{"/session/start/", devstack::Reply(200, R"({"host":"a","port":22})" + padding)}});
  EXPECT_EQ(Failure(), curl_easy_strerror(CURLE_WRITE_ERROR));
}

TEST_F(BrokerLogin, ReportsAnUnreachableBroker) {
  // The test relies on nothing listening on loopback port 1, so the connection is refused.
  EXPECT_EQ(Failure(kLogin, "https://127.0.0.1:1/session/start/"),
            curl_easy_strerror(CURLE_COULDNT_CONNECT));
}

TEST_F(BrokerLogin, EndsARedirectLoopAfterTenRedirects) {
  // The path redirects to itself: the first request plus ten redirects makes 11 requests before
  // the limit ends it.
  devstack::Choose({{"/session/start/", Redirect(302, "/session/start/")}});
  EXPECT_EQ(Failure(), curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
  EXPECT_EQ(devstack::Requests().size(), 11u);
}

TEST_F(BrokerLogin, SendsTheFormNowhereElseOnARedirect) {
  const loopback::Listener plain;
  const std::string stolen = "/session/stolen/";
  for (int status : {307, 302, 308, 301}) {
    const struct {
      std::string location, failure;
    } cases[] = {{"http://127.0.0.1:" + std::to_string(plain.port) + "/steal", kAwayFromHttps},
                 {OtherOrigin(stolen), kToAnotherServer}};
    for (const auto& c : cases) {
      devstack::Choose({{"/session/start/", Redirect(status, c.location)},
                        {stolen, devstack::Reply(200, R"({"host":"a","port":22})")}});
      EXPECT_EQ(Failure(), c.failure) << status << " " << c.location;
      const auto requests = devstack::Requests();
      ASSERT_EQ(requests.size(), 1u) << status << " " << c.location;
      EXPECT_EQ(requests[0]["path"], "/session/start/");
    }
  }
  // No connection may be waiting on the plain listener.
  EXPECT_EQ(plain.Accept(0), -1) << "the plain listener was reached";
}

TEST_F(BrokerLogin, PostsTheFormAgainOnlyToItsOwnServer) {
  // A 307 to the same server repeats the POST with an identical body, salt and hash included.
  devstack::Choose({{"/session/start/", Redirect(307, "/session/moved/")},
                    {"/session/moved/", devstack::Reply(200, R"({"host":"b","port":2})")}});
  ASSERT_EQ(Login(kLogin).GetEventType(), EVT_LOGIN_SUCCEEDED);
  const auto requests = devstack::Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["method"], "POST");
  EXPECT_EQ(requests[1]["body"], requests[0]["body"]);
}

TEST_F(BrokerLogin, FailsWithTheTimeOutTextWhenTheBrokerStalls) {
  const json stall = {{"status", 200}, {"body", R"({"host":"a","port":22})"}, {"delay", 20}};
  devstack::Choose({{"/session/start/", stall}});
  // The answer would come after 20 s: only the time-out ends the request sooner.
  EXPECT_EQ(Failure(kLogin, devstack::Url("/session/start/"), devstack::Ca(), kQuick),
            curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));

  // A server that takes the connection and never answers the TLS greeting.
  const loopback::Listener silent;
  const std::string url = "https://127.0.0.1:" + std::to_string(silent.port) + "/session/start/";
  // A connect limit of 1 s against a total of five minutes: the time-out that fires must be the
  // connect one, which covers the unanswered TLS handshake.
  const HttpsLimits connectOnly{.connect = std::chrono::seconds(1),
                                .total = std::chrono::minutes(5)};
  EXPECT_EQ(Failure(kLogin, url, devstack::Ca(), connectOnly),
            curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
}

// Runs the websocket session strategy synchronously on this thread against `path`. Failure expects
// a thrown text and checks that nothing was queued before the throw.
class WebProxySession : public testing::Test {
 protected:
  std::pair<VaskNxSession, ConnectionPair> Connect(const VaskNxLogin& login = kLogin,
                                                   HttpsLimits limits = {}) {
    WebsockDesktopSession strategy(WebsockSessionSettings{
        .webProxyHost = devstack::Host(), .caBundle = devstack::Ca(), .limits = limits});
    return strategy.Connect(&events, server, login);
  }

  std::string Failure(HttpsLimits limits = {}) {
    try {
      Connect(kLogin, limits);
    } catch (const std::string& text) {
      // Queued events are handled first, so any event the failed attempt posted would show up
      // here.
      events.HandleQueued();
      EXPECT_TRUE(events.events.empty());
      return text;
    }
    ADD_FAILURE() << "no failure";
    return "";
  }

  // The path the strategy posts to for `server`, which carries the server's ip.
  const std::string path = "/session/https/10.0.0.5/9997";
  const VaskNxServer server{"gw.example", "10.0.0.5", 22};
  EventRecorder events;
};

// The body must match byte for byte, so the alphabetical key order and the absence of whitespace
// are both part of what is checked.
TEST_F(WebProxySession, PostsTheLoginAsSortedCompactJson) {
  devstack::Choose(
      {{path, devstack::Reply(200, R"({"session":{"cookie":"c","port":1},"websock":true})")}});
  Connect();
  const auto requests = devstack::Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], path);
  EXPECT_EQ(requests[0]["body"],
            R"({"branding":"corvelline","client_version":"corvelline-desktop-client-win32-v3.0.3",)"
            R"("display":{"depth":24},"enable_ftp":false,"enable_webdav":false,"link":"lan",)"
            R"("password":"secret","protocol":"vnc","serial":"serial-1","tunnel_mode":false,)"
            R"("username":"ann","websock":true})");
}

// Connect returns the session, whose host is the server's ip, and an empty connection pair. By
// then the ready and connected events are already queued, and they arrive in that order once
// handled.
TEST_F(WebProxySession, QueuesReadyThenConnectedBeforeItReturns) {
  devstack::Choose(
      {{path, devstack::Reply(200, R"({"session":{"cookie":"c","port":1},"websock":true})")}});
  const auto [session, pair] = Connect();
  EXPECT_EQ(session.GetHost(), "10.0.0.5");
  EXPECT_EQ(session.GetCookie(), "c");
  EXPECT_EQ(pair, ConnectionPair(nullptr, nullptr));

  events.HandleQueued();
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_EQ(events.events[0]->GetEventType(), EVT_SESSION_READY);
  EXPECT_EQ(events.events[0]->GetPayload<VaskNxSession>().GetCookie(), "c");
  EXPECT_EQ(events.events[1]->GetEventType(), EVT_SESSION_CONNECTED);
  EXPECT_EQ(events.events[1]->GetPayload<VaskNxLogin>().GetUsername(), "ann");
}

// Each status has its own text, and 401 gets the generic one. A 200 whose body has err fails with
// that text, even when a session is present. A body that is not JSON fails with the JSON library's
// parse error text.
TEST_F(WebProxySession, FailsWithoutEventsOnAStatusOrAReplyItCannotUse) {
  struct Case {
    int status;
    std::string body, text;
  };
  const Case cases[] = {
      {404, "", "Bad request"},
      {403, "", "Server authentication failed"},
      {504, "", "Timeout connecting to server"},
      {503, "", "Error connecting to server"},
      {500, "", "Server connection failed"},
      {401, "", "An error has occurred"},
      {200, R"({"err":"No desktop free"})", "No desktop free"},
      {200, R"({"session":{"cookie":"c","port":1},"err":"needs a host"})", "needs a host"},
  };
  for (const Case& c : cases) {
    devstack::Choose({{path, devstack::Reply(c.status, c.body)}});
    EXPECT_EQ(Failure(), c.text) << c.status << " " << c.body;
  }
  devstack::Choose({{path, devstack::Reply(200, "<html>busy</html>")}});
  EXPECT_THAT(Failure(), testing::StartsWith("Decode error [json.exception.parse_error"));
}

TEST_F(WebProxySession, SendsTheRequestNowhereElseOnARedirect) {
  const loopback::Listener plain;
  const std::string stolen = "/session/stolen/";
  const std::string granted = R"({"session":{"cookie":"c","port":1},"websock":true})";
  // The same guard as for the broker: neither redirect target gets a request, and the log holds
  // the first one alone.
  for (int status : {307, 302}) {
    const struct {
      std::string location, failure;
    } cases[] = {{"http://127.0.0.1:" + std::to_string(plain.port) + "/steal", kAwayFromHttps},
                 {OtherOrigin(stolen), kToAnotherServer}};
    for (const auto& c : cases) {
      devstack::Choose(
          {{path, Redirect(status, c.location)}, {stolen, devstack::Reply(200, granted)}});
      EXPECT_EQ(Failure(), c.failure) << status << " " << c.location;
      EXPECT_EQ(devstack::Requests().size(), 1u) << status << " " << c.location;
    }
  }
  EXPECT_EQ(plain.Accept(0), -1) << "the plain listener was reached";
}

TEST_F(WebProxySession, FailsWithTheTimeOutTextWhenTheProxyStallsOrLoops) {
  const json stall = {{"status", 200}, {"body", "{}"}, {"delay", 20}};
  devstack::Choose({{path, stall}});
  EXPECT_EQ(Failure(kQuick), curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));

  // A 308 that points back at its own path loops until libcurl's limit of ten redirects, 11
  // requests in all.
  devstack::Choose({{path, Redirect(308, path)}});
  EXPECT_EQ(Failure(), curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
  EXPECT_EQ(devstack::Requests().size(), 11u);
}

// Most tests call UpdateCheckThread::Entry directly on this thread; only RunsOnItsOwnThread starts
// a real thread.
class UpdateCheckRun : public testing::Test {
 protected:
  const std::string versionPath = "/downloads/pellucard-client-version.txt";
  EventRecorder events;
};

// Only a version newer than the launcher's raises an event. Its payload is the file's text as
// served, trailing newline included.
TEST_F(UpdateCheckRun, OffersOnlyANewerVersionWithTheFilesText) {
  struct Case {
    std::string text;
    bool offered;
  };
  const Case cases[] = {{"3.0.4\n", true},          {"3.1.0", true},  {"4.0.0", true},
                        {"3.0.3\n", false},         {"3.0.2", false}, {"2.1.0", false},
                        {"<html>3.1</html>", false}};
  for (const Case& c : cases) {
    devstack::Choose({{versionPath, devstack::Reply(200, c.text)}});
    // Cleared for each case, so every count covers that case alone.
    events.events.clear();
    UpdateCheckThread check(&events, devstack::Url(versionPath), devstack::Ca());
    // Entry returns 0 whether or not a newer version was offered.
    EXPECT_EQ(check.Entry(), reinterpret_cast<wxThread::ExitCode>(0));
    events.HandleQueued();
    ASSERT_EQ(events.events.size(), c.offered ? 1u : 0u) << c.text;
    if (c.offered) {
      EXPECT_EQ(events.events[0]->GetPayload<std::string>(), c.text);
    }
  }
}

// A 404, a refused connection and a host name failure each make Entry return 1 and queue nothing,
// even though the 404 body names a newer version.
TEST_F(UpdateCheckRun, ShowsNothingWhenTheFileCannotBeFetched) {
  devstack::Choose({{versionPath, devstack::Reply(404, "4.0.0")}});
  const std::string urls[] = {
      devstack::Url(versionPath), "https://127.0.0.1:1/version.txt",
      "https://127.0.0.1:" + devstack::Env("DEVSTACK_WRONG_NAME_PORT") + versionPath};
  for (const std::string& url : urls) {
    UpdateCheckThread check(&events, url, devstack::Ca());
    EXPECT_EQ(check.Entry(), reinterpret_cast<wxThread::ExitCode>(1)) << url;
  }
  events.HandleQueued();
  EXPECT_TRUE(events.events.empty());
}

TEST_F(UpdateCheckRun, FollowsHttpsRedirectsOnlyAndEndsALoop) {
  const loopback::Listener plain;
  const struct {
    std::string location;
    wxThread::ExitCode result;
    size_t requests;
  } cases[] = {
      {OtherOrigin("/moved.txt"), reinterpret_cast<wxThread::ExitCode>(0), 2},
      {"http://127.0.0.1:" + std::to_string(plain.port) + "/v.txt",
       reinterpret_cast<wxThread::ExitCode>(1), 1},
      {versionPath, reinterpret_cast<wxThread::ExitCode>(1), 11},
  };
  for (const auto& c : cases) {
    devstack::Choose(
        {{versionPath, Redirect(302, c.location)}, {"/moved.txt", devstack::Reply(200, "3.1.0")}});
    events.events.clear();
    UpdateCheckThread check(&events, devstack::Url(versionPath), devstack::Ca());
    EXPECT_EQ(check.Entry(), c.result) << c.location;
    EXPECT_EQ(devstack::Requests().size(), c.requests) << c.location;
    events.HandleQueued();
    // An exit code of 0 goes with one offer, and 1 with none.
    EXPECT_EQ(events.events.size(), c.result ? 0u : 1u) << c.location;
  }
  EXPECT_EQ(plain.Accept(0), -1) << "the plain listener was reached";
}

// 3.0.10 counts as newer because the parts compare as numbers. The event comes from a real thread
// through the recorder's pump.
TEST_F(UpdateCheckRun, RunsOnItsOwnThread) {
  devstack::Choose({{versionPath, devstack::Reply(200, "3.0.10")}});
  UrlUpdateCheck check(devstack::Url(versionPath), devstack::Ca());
  const std::unique_ptr<Worker> thread(check.CreateThread(&events));
  ASSERT_EQ(thread->Run(), wxTHREAD_NO_ERROR);
  ASSERT_TRUE(events.WaitFor(1));
  thread->Wait();
  EXPECT_EQ(events.events[0]->GetEventType(), EVT_UPDATE_AVAILABLE);
  EXPECT_EQ(events.events[0]->GetPayload<std::string>(), "3.0.10");
}

}  // namespace
