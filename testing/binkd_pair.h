// For tests with binkd: two nodes on 127.0.0.1, each with its own configuration, inbound and
// outbound below a scratch directory. Node B (2:5020/1, with its point 2:5020/1.7) answers
// as a server; node A (2:5020/1234) polls it once and sends what its outbound holds for it.
// The password of the link is "SECRET". Ports are chosen free at run time; B's server is
// stopped when the pair goes. Runs only where binkd is installed (the Debian package binkd).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace pellmor::test_support {

class BinkdPair {
 public:
  static constexpr const char* kNodeA = "2:5020/1234";
  static constexpr const char* kNodeB = "2:5020/1";
  static constexpr const char* kPassword = "SECRET";

  explicit BinkdPair(const TempDir& work) : work_(work) {
    for (const char* sub : {"a", "a/inbound", "a/outbound", "b", "b/inbound", "b/outbound"}) {
      std::filesystem::create_directory(work.file(sub));
    }
    port_a_ = free_port();
    port_b_ = free_port();
    write_config("a", "2:5020/1234@fidonet", port_a_,
                 std::string("node 2:5020/1@fidonet 127.0.0.1:") + std::to_string(port_b_) + " " +
                     kPassword);
    write_config("b", "2:5020/1@fidonet 2:5020/1.7@fidonet", port_b_,
                 std::string("node 2:5020/1234@fidonet - ") + kPassword);
  }
  ~BinkdPair() { stop_server(); }
  BinkdPair(const BinkdPair&) = delete;
  BinkdPair& operator=(const BinkdPair&) = delete;

  std::string outbound_a() const { return work_.file("a/outbound"); }
  std::string inbound_b() const { return work_.file("b/inbound"); }
  std::string log() const { return work_.file("binkd-output.log"); }
  std::string logs() const {
    return read_file(work_.file("a/binkd.log")) + read_file(work_.file("b/binkd.log")) +
           read_file(log());
  }

  // Starts B's server and waits (at most 10 s) until it listens.
  bool start_server() {
    server_ = fork();
    if (server_ == 0) {
      const std::string config = work_.file("b/binkd.cfg");
      const std::string output = log();
      std::freopen("/dev/null", "r", stdin);
      std::freopen(output.c_str(), "a", stdout);
      std::freopen(output.c_str(), "a", stderr);
      execlp("binkd", "binkd", "-s", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (server_ < 0) return false;
    for (int i = 0; i < 200; ++i) {
      if (listening(port_b_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // A polls B once and ends (bounded by 60 s); the exit status.
  int poll() {
    return run_program({"timeout", "60", "binkd", "-p", "-P", kNodeB, work_.file("a/binkd.cfg")},
                       log());
  }
  void stop_server() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(server_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (waitpid(server_, &status, WNOHANG) == 0) {
      kill(server_, SIGKILL);
      waitpid(server_, &status, 0);
    }
    server_ = -1;
  }

 private:
  static int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    close(s);
    return port;
  }
  // Whether 127.0.0.1:port is in the listening state (0A) in /proc/net/tcp.
  static bool listening(int port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
      if (line.find(local) != std::string::npos && line.find(" 0A ") != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  void write_config(const std::string& node, const std::string& addresses, int port,
                    const std::string& link) {
    const std::string dir = work_.file(node);
    work_.write(node + "/binkd.cfg", "domain fidonet " + dir +
                                         "/outbound 2\n"
                                         "address " +
                                         addresses +
                                         "\n"
                                         "sysname \"Node " +
                                         node +
                                         "\"\nsysop \"Sysop\"\nlocation \"Test\"\n"
                                         "nodeinfo 115200,TCP,BINKP\n"
                                         "log " +
                                         dir +
                                         "/binkd.log\nloglevel 4\nconlog 0\n"
                                         "pid-file " +
                                         dir +
                                         "/binkd.pid\n"
                                         "inbound " +
                                         dir + "/inbound\ninbound-nonsecure " + dir +
                                         "/inbound\n"
                                         "listen 127.0.0.1:" +
                                         std::to_string(port) + "\n" + link + "\n");
  }

  const TempDir& work_;
  int port_a_ = 0;
  int port_b_ = 0;
  pid_t server_ = -1;
};

}  // namespace pellmor::test_support
