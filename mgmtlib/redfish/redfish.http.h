// The HTTP records of the Redfish client: header list, request and response.
#pragma once

#include "ustl.h"

#include <stdint.h>

namespace zksrv {

typedef ustl::better_string<char> HttpText;

// Header list in insertion order; names compare without regard to case.
class HttpHeaders
{
public:
    typedef ustl::pair<HttpText, HttpText> Entry;

    // Replaces the value of the first entry of that name in place; a new name,
    // and every "Cookie" or "Set-Cookie", is appended. Leading spaces of the
    // value are dropped.
    void AddHeader(const char* name, const char* value);
    // Appends a copy of the pair without looking for the name.
    void append(const char* name, const char* value);
    HttpText GetHeader(const char* name) const;
    void MergeHeaders(const HttpHeaders* other);

    const Entry* begin() const { return m_list.begin(); }
    const Entry* end() const { return m_list.end(); }
    uint64_t size() const { return m_list.size(); }
    bool empty() const { return m_list.empty(); }
    void clear() { m_list.clear(); }

private:
    ustl::vector<Entry> m_list;
};

// Header values never written to the debug log in clear.
bool IsSecretHeader(const char* name);

class HttpRequest
{
public:
    HttpText Method;
    HttpText URI;
    HttpHeaders Headers;
    HttpText Body; // any bytes; its length is the body length
};

class HttpResponse
{
public:
    HttpResponse() = default;
    ~HttpResponse();
    // Status code 0, no text, headers or body.
    void Clear();

    int32_t StatusCode = 0;
    HttpText StatusText;
    HttpHeaders Headers;
    HttpText Body;
};

// An owned copy of a text (null: empty). Library strings built from a
// constant text only point at it.
HttpText CopyText(const char* text);
HttpText CopyText(const char* text, uint32_t length);

} // namespace zksrv
