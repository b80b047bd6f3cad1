// What the e2e probes print: one compact JSON line per step, with its label,
// flushed at once so that a probe killed later still leaves it; and the
// usage refusal (exit 2) on stderr.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>

namespace probe {

inline void print(const QString& label, QJsonObject object)
{
    object.insert(QStringLiteral("label"), label);
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

inline int usage(const char* probeName, const char* why)
{
    std::fprintf(stderr, "%s: %s\n", probeName, why);
    return 2;
}

} // namespace probe
