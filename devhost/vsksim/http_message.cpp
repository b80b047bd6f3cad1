/*
 * Turns request text into a Request and a Reply back into text. Parsing splits the head at CRLF,
 * takes the first line as the request line and the others as headers, then checks the body against
 * Content-Length. It stops at the first error with a reason, and the output may then be partly
 * filled. The head can also be parsed alone, which lets a reader learn the body length before the
 * body has arrived.
 */
#include "http_message.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vsksim::http {
namespace {

constexpr const char* kCrlf = "\r\n";
constexpr const char* kVersion = "HTTP/1.1";

// Accepts visible ASCII only: blanks, control characters and bytes from 0x7F up fail, and so does
// an empty string.
bool validToken(const std::string& s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

bool validValue(const std::string& s) {
  return std::none_of(s.begin(), s.end(), [](unsigned char c) { return c == '\r' || c == '\n' || c == 0; });
}

std::string trimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool parseRequestLine(const std::string& line, Request& out, std::string& error) {
  size_t a = line.find(' ');
  size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  // A third blank is refused too, so a target cannot contain one. For "GET /x?a=1 HTTP/1.1", a is
  // 3 and b is 10, which gives the target "/x?a=1" and the path "/x".
  if (b == std::string::npos || line.find(' ', b + 1) != std::string::npos) {
    error = "request line needs exactly three parts";
    return false;
  }
  out.method = line.substr(0, a);
  out.target = line.substr(a + 1, b - a - 1);
  if (line.substr(b + 1) != kVersion) {
    error = "only HTTP/1.1 is served";
    return false;
  }
  if (!validToken(out.method) || !validToken(out.target)) {
    error = "bad method or target";
    return false;
  }
  out.path = out.target.substr(0, out.target.find_first_of("?#"));
  return true;
}

bool parseHeaderLine(const std::string& line, Request& out, std::string& error) {
  size_t colon = line.find(':');
  if (colon == std::string::npos || !validToken(line.substr(0, colon))) {
    error = "bad header line";
    return false;
  }
  out.headers.emplace_back(line.substr(0, colon), trimBlanks(line.substr(colon + 1)));
  return true;
}

bool takeBody(const std::string& rest, Request& out, std::string& error) {
  size_t length = 0;
  if (!declaredLength(out, length)) {
    error = "bad Content-Length " + out.header("Content-Length");
    return false;
  }
  // An absent header counts as length 0, so this case would fail the next check as well; it is
  // tested first to give a clearer reason.
  if (out.header("Content-Length").empty() && !rest.empty()) {
    error = "a body without Content-Length";
    return false;
  }
  if (length != rest.size()) {
    error = "Content-Length " + out.header("Content-Length") + " does not match the " + std::to_string(rest.size()) +
            " bytes sent";
    return false;
  }
  out.body = rest;
  return true;
}

// Request line and header lines of HEAD, each ended by CRLF.
bool parseLines(const std::string& head, Request& out, std::string& error) {
  size_t pos = 0;
  bool first = true;
  while (pos < head.size()) {
    size_t end = head.find(kCrlf, pos);
    if (end == std::string::npos) {
      error = "a head line without CRLF";
      return false;
    }
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    // The split is at CRLF pairs only, so a lone CR or LF is still inside the line here and would
    // otherwise end up in a header value.
    if (!validValue(line)) {
      error = "a bare CR, LF or NUL in the head";
      return false;
    }
    if (first ? !parseRequestLine(line, out, error) : !parseHeaderLine(line, out, error)) return false;
    first = false;
  }
  // Still true only when the head was empty, as the loop then never ran.
  if (first) error = "no request line";
  return !first;
}

}  // namespace

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has. The
  // characters are unsigned because tolower is undefined for other negative values than EOF.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string toLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string headerValue(const HeaderList& headers, const std::string& name) {
  for (const auto& [n, v] : headers)
    if (equalsIgnoreCase(n, name)) return v;
  return {};
}

bool parseHead(const std::string& head, Request& out, std::string& error) {
  out = Request();
  std::string lines = head;
  // Callers may pass the head with or without its last CRLF, but parseLines needs each line ended
  // by one.
  if (lines.size() < 2 || lines.compare(lines.size() - 2, 2, kCrlf) != 0) lines += kCrlf;
  return parseLines(lines, out, error);
}

bool declaredLength(const Request& head, size_t& length) {
  std::string text = head.header("Content-Length");
  length = 0;
  if (text.empty()) return true;
  // Digits only, so "-1", "+5" and "5, 5" are malformed. Up to 18 digits stay below 2^63, so the
  // conversion cannot overflow 64 bits.
  if (text.size() > 18 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  length = static_cast<size_t>(std::strtoull(text.c_str(), nullptr, 10));
  return true;
}

bool parseRequest(const std::string& text, Request& out, std::string& error) {
  out = Request();
  size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) {
    error = "no empty line after the headers";
    return false;
  }
  // The first CRLF stays with the head to end its last line, and the second is dropped. In "GET /
  // HTTP/1.1" followed by an empty line, end is 14, the head takes 16 bytes and the body starts at
  // 18. takeBody comes second because it needs the parsed headers.
  return parseLines(text.substr(0, end + 2), out, error) && takeBody(text.substr(end + 4), out, error);
}

std::string queryOf(const std::string& target) {
  // The fragment goes first, so a "?" inside it does not count: "/x?a=1#b?c" gives "a=1".
  std::string t = target.substr(0, target.find('#'));
  size_t q = t.find('?');
  return q == std::string::npos ? std::string() : t.substr(q + 1);
}

void Reply::set(const std::string& name, const std::string& value) {
  for (auto& [n, v] : headers) {
    if (equalsIgnoreCase(n, name)) {
      // Replaced in place, so the header keeps its position in the reply.
      v = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

std::string Reply::text() const {
  std::string out = std::string(kVersion) + " " + std::to_string(status) + " " + reasonPhrase(status) + kCrlf;
  for (const auto& [n, v] : headers)
    if (!equalsIgnoreCase(n, "Content-Length")) out += n + ": " + v + kCrlf;
  // Computed from the body in bytes; a Content-Length among the headers was skipped above, so the
  // two cannot disagree. A 204 reply carries none.
  if (status != 204) out += "Content-Length: " + std::to_string(body.size()) + kCrlf;
  out += kCrlf;
  out += body;
  return out;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 412:
      return "Precondition Failed";
    case 415:
      return "Unsupported Media Type";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      // Gives the status line a reason text for codes not listed above.
      return "Status";
  }
}

}  // namespace vsksim::http
