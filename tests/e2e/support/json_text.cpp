#include "json_text.h"

#include <sstream>

namespace e2e {

Json::Value parseJson(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &value, &errors))
        return Json::Value();
    return value;
}

} // namespace e2e
