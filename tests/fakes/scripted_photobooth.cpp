// A scripted stand-in for the photobooth software, started by the tests through the agent's real start
// and stop paths. It serves the photobooth's local interface on a loopback port and does what its
// scenario says: honour, refuse or ignore a shutdown request, or end early with output.
//
// The scenario is a JSON file named by the environment variable QUORVEL_SCRIPTED_PHOTOBOOTH:
//   "pin":          the admin PIN the sign-in accepts ("4711" when absent)
//   "shutdown":     "honour" (answer 200 and exit), "refuse" (answer 403), "ignore" (answer 200, stay)
//   "shutdown_status": the status of an honoured or ignored shutdown (200 when absent)
//   "exit_early":   {"after_ms": N, "exit_code": C, "lines": L} prints L lines and ends before serving
//   "state_dir":    a folder it writes into: "port" (the port it listens on, once listening), "args" (its
//                   command-line arguments, one a line), "requests" (one line per request: method, path,
//                   whether the sign-in cookie came along)
//   "messages":     "accept" (default: a posted message is taken and reads as confirmed on the booth at once)
//                   or "refuse" (answer 503, so the agent shows the message itself); each posted message's
//                   JSON body is written to "messages" in the state folder, one a line
// Run as a script installation, it is started as "<fake interpreter> <script> <switches...>".
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text) {
  fs::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary);
    out << text;
  }
  fs::rename(temp, path);
}

} // namespace

int main(int argc, char** argv) {
  const char* scenario_path = std::getenv("QUORVEL_SCRIPTED_PHOTOBOOTH");
  if (!scenario_path) {
    std::cerr << "QUORVEL_SCRIPTED_PHOTOBOOTH names no scenario\n";
    return 2;
  }
  nlohmann::json scenario;
  {
    std::ifstream in(scenario_path);
    scenario = nlohmann::json::parse(in);
  }
  const fs::path state_dir = scenario.value("state_dir", std::string("."));
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + "\n";
  write_file(state_dir / "args", args);

  if (scenario.contains("exit_early")) {
    const auto& early = scenario["exit_early"];
    for (int i = 1; i <= early.value("lines", 0); ++i) std::cout << "booth line " << i << "\n";
    std::cout.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(early.value("after_ms", 0)));
    return early.value("exit_code", 1);
  }

  const std::string pin = scenario.value("pin", std::string("4711"));
  const std::string shutdown = scenario.value("shutdown", std::string("honour"));
  const int shutdown_status = scenario.value("shutdown_status", 200);
  const std::string cookie = "pbsid=scripted-session";

  httplib::Server server;
  std::mutex log_mutex;
  auto log_request = [&](const httplib::Request& request) {
    std::lock_guard lock(log_mutex);
    std::ofstream out(state_dir / "requests", std::ios::app);
    bool signed_in = request.get_header_value("Cookie").find(cookie) != std::string::npos;
    out << request.method << " " << request.path << (signed_in ? " cookie" : " no-cookie") << "\n";
  };

  server.Post("/api/admin/login", [&](const httplib::Request& request, httplib::Response& response) {
    log_request(request);
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_object() && body.value("pin", std::string()) == pin) {
      response.status = 200;
      response.set_header("Set-Cookie", cookie + "; Path=/; HttpOnly");
      response.set_content("{\"ok\":true}", "application/json");
    } else {
      response.status = 401;
      response.set_content("{\"detail\":\"wrong pin\"}", "application/json");
    }
  });
  server.Post("/api/admin/shutdown", [&](const httplib::Request& request, httplib::Response& response) {
    log_request(request);
    if (request.get_header_value("Cookie").find(cookie) == std::string::npos) {
      response.status = 401;
      return;
    }
    if (shutdown == "refuse") {
      response.status = 403;
      return;
    }
    response.status = shutdown_status;
    response.set_content("{}", "application/json");
    if (shutdown == "honour") {
      // Answer first, then leave, as a real program shutting down would.
      std::thread([&server] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
      }).detach();
    }
  });

  const bool accept_messages = scenario.value("messages", std::string("accept")) == "accept";
  server.Post("/api/system/messages", [&](const httplib::Request& request, httplib::Response& response) {
    log_request(request);
    if (!accept_messages) {
      response.status = 503;
      return;
    }
    {
      std::lock_guard lock(log_mutex);
      std::ofstream(state_dir / "messages", std::ios::app) << request.body << "\n";
    }
    response.status = 200;
    response.set_content("{\"ok\":true}", "application/json");
  });
  server.Get(R"(/api/system/messages/([^/]+))", [&](const httplib::Request& request, httplib::Response& response) {
    log_request(request);
    response.status = 200;
    response.set_content("{\"acknowledged\":true}", "application/json");
  });

  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::cerr << "cannot listen on the loopback address\n";
    return 2;
  }
  write_file(state_dir / "port", std::to_string(port));
  server.listen_after_bind();
  return 0;
}
