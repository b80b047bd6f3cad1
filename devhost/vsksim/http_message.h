// HTTP/1.1 as the Redfish service speaks it: one complete request text in,
// one complete reply text out (no streaming, no chunks).
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace vsksim::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Value of the first header NAME (case ignored); empty when absent.
std::string headerValue(const HeaderList& headers, const std::string& name);
bool equalsIgnoreCase(const std::string& a, const std::string& b);
std::string toLower(std::string text);

struct Request {
  std::string method;
  std::string target;  // as sent, query included
  std::string path;    // target without query or fragment
  HeaderList headers;
  std::string body;
  std::string header(const std::string& name) const { return headerValue(headers, name); }
  bool is(const char* m) const { return equalsIgnoreCase(method, m); }
};

// Parses "METHOD SP TARGET SP HTTP/1.1 CRLF", CRLF-terminated headers, an empty
// line and a body of exactly Content-Length bytes. On failure returns false
// with a reason in ERROR.
bool parseRequest(const std::string& text, Request& out, std::string& error);
// The same for the head alone (request line and headers, without the empty
// line); the body is left empty.
bool parseHead(const std::string& head, Request& out, std::string& error);
// The body length a parsed head announces; false for a malformed Content-Length.
bool declaredLength(const Request& head, size_t& length);

// The query of a target ("a=1&b" of "/x?a=1&b"), empty without one.
std::string queryOf(const std::string& target);

struct Reply {
  int status = 200;
  HeaderList headers;
  std::string body;
  // Replaces the first header of that name or appends it.
  void set(const std::string& name, const std::string& value);
  std::string header(const std::string& name) const { return headerValue(headers, name); }
  // "HTTP/1.1 <code> <reason>\r\n", headers, Content-Length (none on a 204),
  // "\r\n", body.
  std::string text() const;
};

const char* reasonPhrase(int status);

}  // namespace vsksim::http
