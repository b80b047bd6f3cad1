#include "json_text.h"

#include "devhost_run.h"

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

std::vector<Json::Value> jsonLines(const std::string& text)
{
    std::vector<Json::Value> found;
    for (const std::string& line : lines(text)) {
        if (line.rfind("{", 0) == 0)
            found.push_back(parseJson(line));
    }
    return found;
}

std::vector<std::string> strings(const Json::Value& list)
{
    std::vector<std::string> found;
    for (const Json::Value& item : list)
        found.push_back(item.asString());
    return found;
}

std::vector<Json::Value> documentsIn(const std::string& section)
{
    std::vector<Json::Value> found;
    for (const Json::Value& line : jsonLines(section))
        found.push_back(line["document"]);
    return found;
}

std::vector<std::string> additionalIds(const Json::Value& settings)
{
    std::vector<std::string> ids;
    for (const Json::Value& entry : settings["AdditionalMessageIDs"]) {
        if (!entry["MessageID"].asString().empty())
            ids.push_back(entry["MessageID"].asString());
    }
    return ids;
}

} // namespace e2e
