// urls-bench-server: synthetic web pages on port 80 of a loopback address, for the URL scan
// benchmark. Takes the first free address from 127.0.0.200 up, prints it on standard output
// once it listens, and serves until standard input closes. GET /page/N answers a page of about
// 4 KB with three addresses of its own and one that every page shares.
#include <httplib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::string PageText(const std::string& n) {
  std::string page = "<html><head><title>Page " + n + "</title></head><body>\n";
  page += "<p>Write to user" + n + ".a@example.com or <a href=\"mailto:user" + n +
          ".b@example.org\">user" + n + ".b@example.org</a>.</p>\n";
  for (int i = 0; i < 40; ++i) {
    page += "<p>Filler text without any address, line " + std::to_string(i) +
            ", to give the page a usual size.</p>\n";
  }
  page += "<footer>Sales: sales-" + n + "@example.net; general: contact@example.com</footer>\n";
  page += "</body></html>\n";
  return page;
}

}  // namespace

int main() {
  httplib::Server server;
  server.Get(R"(/page/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(PageText(request.matches[1]), "text/html");
  });
  std::string address;
  for (int host = 200; host <= 254 && address.empty(); ++host) {
    const std::string candidate = "127.0.0." + std::to_string(host);
    if (server.bind_to_port(candidate, 80)) address = candidate;
  }
  if (address.empty()) {
    std::cerr << "urls-bench-server: no loopback address with a free port 80 (root needed)\n";
    return 1;
  }
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  std::cout << address << std::endl;
  while (std::getchar() != EOF) {
  }
  server.stop();
  listener.join();
  return 0;
}
