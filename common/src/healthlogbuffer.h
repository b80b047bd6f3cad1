// Records waiting for the health log: a version header followed by whole
// record texts. Capped, so that a run whose audit log never becomes ready
// cannot grow it without bound: the oldest whole records give way first.
#pragma once

#include <QByteArray>
#include <QString>

#include <QtGlobal>

#include <deque>

class CHealthLogBuffer
{
public:
    static constexpr int DEFAULT_CAPACITY = 1024 * 1024;

    explicit CHealthLogBuffer(int capacity = DEFAULT_CAPACITY);

    // Starts the buffer with the header when it is empty.
    void append(const QByteArray& header, const QByteArray& record);
    void clear();
    // Records appended so far, over the buffer's life; marks a point to
    // which a successful send may later remove.
    quint64 mark() const { return m_nextSeq; }
    // Drops the records appended before the mark; what was added since stays.
    void removeBefore(quint64 mark);

    bool isEmpty() const { return m_data.isEmpty(); }
    int size() const { return m_data.size(); }
    int recordCount() const { return static_cast<int>(m_recordSizes.size()); }
    const QByteArray& bytes() const { return m_data; }
    // The bytes up to the first zero byte, read as UTF-8.
    QString text() const;

private:
    void dropOldest();
    void dropFront(int count);

    int m_capacity;
    int m_headerSize = 0;
    QByteArray m_data;
    std::deque<int> m_recordSizes;
    quint64 m_nextSeq = 0; // sequence number of the next record appended
};
