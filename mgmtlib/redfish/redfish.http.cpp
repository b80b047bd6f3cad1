/*
 * Keeps HTTP header lists and replies as owned text, and hides secret header values from the debug
 * log. AddHeader is the normal way in: it trims and logs a value, then replaces or appends it, and
 * MergeHeaders feeds another list through it. append stores a pair exactly as given. Texts are
 * stored through CopyText, so a list does not depend on the caller's buffers.
 */
#include "redfish.http.h"

#include "debuglog.internal.h"

namespace zksrv {
namespace {

const char* const MASKED_VALUE = "********";
const char* const SECRET_HEADERS[] = {"X-Auth-Token", "Cookie", "Set-Cookie"};

// These two names may occur several times in one list, so AddHeader exempts them from replacement.
bool IsCookie(const HttpText& name)
{
    return name.comparei("Cookie") == 0 || name.comparei("Set-Cookie") == 0;
}

void LogAdd(const char* kind, const char* name, const char* value)
{
    DEBUG_LOG(LEVEL_DETAIL, "HttpHeaders::AddHeader: %s %s = %s\n", kind, name,
              IsSecretHeader(name) ? MASKED_VALUE : value);
}

} // namespace

HttpText CopyText(const char* text)
{
    // Built empty and then assigned, because constructing from the text would only point at it.
    HttpText owned;
    owned.assign(text);
    return owned;
}

HttpText CopyText(const char* text, uint32_t length)
{
    HttpText owned;
    owned.assign(text, length);
    return owned;
}

bool IsSecretHeader(const char* name)
{
    // This short-lived text may point at the name, as it is only compared. Case is ignored, so
    // "x-auth-token" is masked too.
    HttpText n(name);
    for (const char* secret : SECRET_HEADERS) {
        if (n.comparei(secret) == 0)
            return true;
    }
    return false;
}

// Adding "accept" to a list that holds "Accept" changes the value but keeps the old spelling and
// position. A null value is stored as empty text.
void HttpHeaders::AddHeader(const char* name, const char* value)
{
    HttpText n = CopyText(name);
    const char* v = value != nullptr ? value : "";
    while (*v == ' ')
        ++v;
    if (!IsCookie(n)) {
        for (Entry& entry : m_list) {
            if (entry.first.comparei(n) == 0) {
                // The copy matters: the value may point into a buffer that ends soon, such as the
                // line being parsed in ParseHttpHead.
                entry.second = CopyText(v);
                LogAdd("REPLACE", entry.first.c_str(), v);
                return;
            }
        }
    }
    LogAdd(IsCookie(n) ? "ADD" : "NEW", n.c_str(), v);
    m_list.push_back(Entry(n, CopyText(v)));
}

void HttpHeaders::append(const char* name, const char* value)
{
    m_list.push_back(Entry(CopyText(name), CopyText(value)));
}

// The first match wins, and a missing name gives empty text, just as an empty value does. The
// result is a copy, so it outlives the list.
HttpText HttpHeaders::GetHeader(const char* name) const
{
    for (const Entry& entry : m_list) {
        if (entry.first.comparei(name != nullptr ? name : "") == 0)
            return CopyText(entry.second.c_str(), entry.second.length());
    }
    return HttpText();
}

// Values from the other list win over existing ones, while cookies add up. Merging a list with
// itself is skipped, since appending its cookies would change the list during the walk.
void HttpHeaders::MergeHeaders(const HttpHeaders* other)
{
    if (other == nullptr || other == this)
        return;
    for (const Entry& entry : *other)
        AddHeader(entry.first.c_str(), entry.second.c_str());
}

HttpResponse::~HttpResponse()
{
    Body.clear();
    Headers.clear();
    StatusText.clear();
}

void HttpResponse::Clear()
{
    StatusCode = 0;
    StatusText.clear();
    Headers.clear();
    Body.clear();
}

} // namespace zksrv
