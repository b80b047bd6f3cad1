// Stand-ins for the health-log client and syslog: they record what the audit
// log sends and fail on demand.
#pragma once

#include "healthlogapi.h"
#include "syslogapi.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <string>
#include <vector>

// One record that logData() accepted. The bytes are a copy, so they outlast the caller's buffer.
struct SentRecord
{
    quint32 handle;
    quint32 code; // the feeder's code selected when the record came
    QByteArray bytes;
};

// Installs itself as the CHealthLogApi instance while it lives and puts the previous one back, so
// nested fakes must go in reverse order of creation. The public fields work both ways: a test sets
// the results and queues beforehand and reads the counts and recorded data afterwards.
class FakeHealthLog : public CHealthLogApi
{
public:
    FakeHealthLog() { previous = CHealthLogApi::setInstance(this); }
    ~FakeHealthLog() override { CHealthLogApi::setInstance(previous); }

    int initializeLibrary() override
    {
        // initCount is the balance of initialize and terminate calls, back at 0 when they pair up,
        // while initCalls only grows. Both count even when the channel is reported absent.
        ++initCount;
        ++initCalls;
        return channelExists ? 1 : 0;
    }
    void terminateLibrary() override { --initCount; }
    int allocateClass(const char* name) override
    {
        className = name;
        ++allocations;
        return allocateResult;
    }
    int registerFeeder(const char* name, quint32 classId, quint32 flags, qint32 size, quint32* handle) override
    {
        feederName = name;
        feederClass = classId;
        feederFlags = flags;
        feederSize = size;
        ++registrations;
        *handle = nextHandle;
        // The handle is handed out and used up even when registration fails, but only a success
        // makes it live: after a failed 0x100 the next attempt gets 0x101.
        if (registerResult == 0)
            liveFeeders.push_back(nextHandle);
        ++nextHandle;
        return registerResult;
    }
    int unregisterFeeder(quint32 handle) override
    {
        for (auto it = liveFeeders.begin(); it != liveFeeders.end(); ++it)
            if (*it == handle) {
                // erase invalidates the iterator, so the loop has to end here. An unknown handle
                // is not an error and also returns 0.
                liveFeeders.erase(it);
                break;
            }
        return 0;
    }
    int setFeederCode(quint32, quint32 code) override
    {
        // There is one current code for all feeders, since the handle is ignored; logData() stamps
        // it on each record it keeps.
        currentCode = code;
        return 0;
    }
    int describeCode(quint32 handle, qint32 size, const void* list) override
    {
        // A stale handle is turned away before anything is recorded, unlike in describeField(),
        // which records the call whatever the handle.
        if (stale(handle))
            return 5;
        codeDescriptors.push_back(QByteArray(static_cast<const char*>(list), size));
        return describeCodeResult;
    }
    int describeField(quint32 handle, qint32 size, const void* list) override
    {
        fieldDescriptors.push_back(QByteArray(static_cast<const char*>(list), size));
        fieldHandles.push_back(handle);
        // Each call takes one scripted result from the front; once the queue is empty, calls
        // succeed.
        if (!fieldResults.empty()) {
            const int result = fieldResults.front();
            fieldResults.pop_front();
            return result;
        }
        return 0;
    }
    int logData(quint32 handle, const void* data, quint32 size) override
    {
        // The stale and size checks come before the scripted results, so a call they turn away
        // neither uses up an entry of logResults nor adds to refusedRecords. A record of 976 bytes
        // passes and one of 977 returns -1.
        if (stale(handle))
            return 5;
        if (size > 976)
            return -1;
        int result = 0;
        if (!logResults.empty()) {
            result = logResults.front();
            logResults.pop_front();
        }
        if (result == 0)
            records.push_back(
                {handle, currentCode, QByteArray(static_cast<const char*>(data), static_cast<int>(size))});
        else
            ++refusedRecords;
        return result;
    }

    // A management-processor reset: every feeder handle is gone.
    void resetFeeders()
    {
        // nextHandle is not set back, so feeders registered after the reset get new numbers and
        // the old handles stay stale.
        liveFeeders.clear();
        handlesChecked = true;
    }
    bool stale(quint32 handle) const
    {
        // Until the first resetFeeders() every handle passes, even one that was never registered;
        // from then on only those in liveFeeders do.
        if (!handlesChecked)
            return false;
        for (quint32 live : liveFeeders)
            if (live == handle)
                return false;
        return true;
    }

    // Parts of an installation record: flag, identifier, text.
    static int flagOf(const SentRecord& r) { return static_cast<unsigned char>(r.bytes.at(1)); }
    static QString textOf(const SentRecord& r, bool event)
    {
        // The text is the second NUL-separated field, counted from byte 0 for an event and from
        // byte 2 otherwise. Two leading bytes followed by "id\0text\0" split into "id", "text" and
        // an empty piece, giving "text". With no second field, value() yields an empty string
        // instead of failing.
        const QList<QByteArray> fields = r.bytes.mid(event ? 0 : 2).split('\0');
        return QString::fromUtf8(fields.value(1));
    }
    // Joins the texts in the order sent with no separator, so one spread over several records
    // reads as a whole. The flag applies to all records, so they should be of one kind.
    QString joinedText(bool event) const
    {
        QString text;
        for (const SentRecord& r : records)
            text += textOf(r, event);
        return text;
    }

    CHealthLogApi* previous = nullptr;
    bool channelExists = true;
    int allocateResult = 9;
    int registerResult = 0;
    int describeCodeResult = 0;
    // Results for successive describeField() calls, front first; logResults does the same for
    // logData().
    std::deque<int> fieldResults;
    std::deque<int> logResults;
    int initCount = 0;
    int initCalls = 0;
    int allocations = 0;
    int registrations = 0;
    quint32 nextHandle = 0x100;
    std::vector<quint32> liveFeeders;
    bool handlesChecked = false; // from the first reset on
    std::string className;
    std::string feederName;
    quint32 feederClass = 0;
    quint32 feederFlags = 0;
    qint32 feederSize = 0;
    quint32 currentCode = 0;
    std::vector<QByteArray> codeDescriptors;
    std::vector<QByteArray> fieldDescriptors;
    std::vector<quint32> fieldHandles;
    std::vector<SentRecord> records;
    int refusedRecords = 0;
};

// Replaces the CSysLogApi instance in the same way. A repeated open() overwrites the identity,
// options and facility, so they show the latest one, and priorities and lines grow together, so
// equal indexes belong to the same write.
class FakeSysLog : public CSysLogApi
{
public:
    FakeSysLog() { previous = CSysLogApi::setInstance(this); }
    ~FakeSysLog() override { CSysLogApi::setInstance(previous); }

    void open(const char* id, int opts, int fac) override
    {
        ident = id;
        options = opts;
        facility = fac;
        ++opens;
    }
    void write(int priority, const QByteArray& line) override
    {
        priorities.push_back(priority);
        lines << QString::fromUtf8(line);
    }
    void close() override { ++closes; }

    CSysLogApi* previous = nullptr;
    std::string ident;
    int options = 0;
    int facility = 0;
    int opens = 0;
    int closes = 0;
    std::vector<int> priorities;
    QStringList lines;
};
