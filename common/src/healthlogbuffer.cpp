/*
 * Keeps the header and the records in one byte array, with a queue of record sizes beside it that
 * tells where each record ends. Appending trims whole records from the front once the capacity is
 * passed, and removal by mark turns sequence numbers into a count of records to cut.
 */
#include "healthlogbuffer.h"

CHealthLogBuffer::CHealthLogBuffer(int capacity) : m_capacity(capacity) {}

void CHealthLogBuffer::append(const QByteArray& header, const QByteArray& record)
{
    if (m_data.isEmpty()) {
        m_data = header;
        m_headerSize = header.size();
    }
    m_data.append(record);
    m_recordSizes.push_back(record.size());
    ++m_nextSeq;
    dropOldest();
}

// The sequence goes on, so that a mark taken before stays meaningful.
void CHealthLogBuffer::clear()
{
    m_data.clear();
    m_recordSizes.clear();
    m_headerSize = 0;
}

QString CHealthLogBuffer::text() const
{
    const int end = m_data.indexOf('\0');
    return QString::fromUtf8(end < 0 ? m_data : m_data.left(end));
}

void CHealthLogBuffer::removeBefore(quint64 mark)
{
    // With m_nextSeq at 10 and 4 records held, the oldest is number 6: a mark of 8 removes two
    // records, a mark of 6 or less none, as those have already gone.
    const quint64 firstSeq = m_nextSeq - m_recordSizes.size();
    if (mark <= firstSeq)
        return;
    const quint64 count = qMin<quint64>(mark - firstSeq, m_recordSizes.size());
    if (count == m_recordSizes.size())
        clear();
    else
        dropFront(static_cast<int>(count));
}

void CHealthLogBuffer::dropFront(int count)
{
    int bytes = 0;
    for (int i = 0; i < count; ++i) {
        bytes += m_recordSizes.front();
        m_recordSizes.pop_front();
    }
    // The cut starts behind the header, which stays for the records left.
    m_data.remove(m_headerSize, bytes);
}

// The newest record always stays, even when it alone exceeds the capacity.
void CHealthLogBuffer::dropOldest()
{
    int count = 0;
    int remaining = m_data.size();
    for (auto it = m_recordSizes.begin(); remaining > m_capacity && it + 1 != m_recordSizes.end(); ++it) {
        remaining -= *it;
        ++count;
    }
    if (count > 0)
        dropFront(count);
}
