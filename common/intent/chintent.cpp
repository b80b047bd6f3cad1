/*
 * Stores a record of named, typed values that can nest other records. m_members maps each name to
 * a QVariant, and m_memberOrder repeats the names in the order they were added, so the two must
 * change together. A member keeps the kind it was added with: the addModifyMember() overloads end
 * in pr_setValue(), which refuses another kind, while changeMemberToType() converts in place. The
 * getters report through ok whether the member exists and its kind can be read as asked. Copying
 * passes nested records through pr_storedClone().
 */
#include "chintent.h"

#include <cmath>

namespace {

// Returned with ok false. A member may hold the same number, so callers must test ok, not the
// value.
const qlonglong LONG_FAILURE = -3276890;
const double DOUBLE_FAILURE = -65335.0;

// Literals, not QString globals: record constructors run during static
// initialisation of other files, possibly before this file's globals exist.
char const* const DEFAULT_MEMBERS[] = {"h_id", "attachable_id", "attachable_type", "created_at", "update_at"};

bool converts(QVariant const* value, int target)
{
    // canConvert() looks at the types, not the content: a string member holding abc counts as
    // convertible to a number and reads as 0.
    return value && (value->userType() == target || value->canConvert(target));
}

} // namespace

CHIntent::CHIntent() : CHIntent(QStringLiteral("CHIntent")) {}

CHIntent::CHIntent(QString name) : m_parent(nullptr), m_name(name), m_activeRecord(false) {}

CHIntent::CHIntent(CHIntent const& other) : m_parent(nullptr), m_activeRecord(false)
{
    copyHIntent(other);
}

CHIntent& CHIntent::operator=(CHIntent& other)
{
    // Without this test, clearHIntent() would empty the record before it is copied.
    if (&other == this)
        return *this;
    clearHIntent();
    copyHIntent(other);
    return *this;
}

CHIntent::~CHIntent()
{
    clearHIntent();
}

CHIntent* CHIntent::clone()
{
    return new CHIntent(*this);
}

CHIntent* CHIntent::instance()
{
    // Gives an empty record with the default name, not a copy; the caller owns it.
    return new CHIntent();
}

void CHIntent::readLock() {}
void CHIntent::writeLock() {}
void CHIntent::unlock() {}
bool CHIntent::tryWritelock()
{
    return true;
}
bool CHIntent::tryReadlock()
{
    return true;
}

void CHIntent::setName(QString name)
{
    m_name = name;
}

QString CHIntent::getName() const
{
    return m_name;
}

void CHIntent::setParent(CHIntent* parent)
{
    m_parent = parent;
}

CHIntent* CHIntent::getParent() const
{
    return m_parent;
}

bool CHIntent::isActiveRecord() const
{
    return m_activeRecord;
}

void CHIntent::clearHIntent()
{
    m_name = QLatin1String("");
    // The parent is only pointed to, not owned, so it is not deleted here.
    m_parent = nullptr;
    m_members.clear();
    m_memberOrder.clear();
}

void CHIntent::copyHIntent(CHIntent const& source)
{
    m_parent = source.m_parent;
    m_name = source.m_name;
    m_activeRecord = source.m_activeRecord;
    m_primaryKeys = source.m_primaryKeys;
    for (QString const& name : source.m_memberOrder) {
        QVariant value = source.m_members.value(name);
        int kind = value.userType();
        if (kind == m_hsharedptr_id) {
            value = QVariant::fromValue(pr_storedClone(value.value<QSharedPointer<CHIntent>>().data(), false));
        } else if (kind == m_hintentlist_id) {
            QList<QSharedPointer<CHIntent>> copies;
            for (auto const& element : value.value<QList<QSharedPointer<CHIntent>>>()) {
                // Null entries are dropped, so a list of three with one null is copied as two.
                if (element)
                    copies.append(pr_storedClone(element.data(), false));
            }
            value = QVariant::fromValue(copies);
        }
        // A name the target already has keeps its place in the order and takes the source's value,
        // even of another kind.
        if (m_members.contains(name))
            m_members[name] = value;
        else
            pr_insert(name, value);
    }
}

QVariant* CHIntent::pr_findMember(QString const& name)
{
    if (name.isEmpty() || m_members.isEmpty())
        return nullptr;
    auto it = m_members.find(name);
    // Points into the container, so it must not be kept across an insertion or removal.
    return it == m_members.end() ? nullptr : &it.value();
}

QVariant const* CHIntent::pr_findMember(QString const& name) const
{
    if (name.isEmpty() || m_members.isEmpty())
        return nullptr;
    auto it = m_members.constFind(name);
    return it == m_members.constEnd() ? nullptr : &it.value();
}

void CHIntent::pr_insert(QString const& name, QVariant const& value)
{
    // Expects an absent name; one already present would be listed twice in m_memberOrder.
    m_members.insert(name, value);
    m_memberOrder.append(name);
}

// Adds an absent member or replaces one of the same kind; never changes a kind.
bool CHIntent::pr_setValue(QString const& name, QVariant const& value)
{
    // pr_findMember() reports an empty name as absent, so without this test it would be inserted.
    if (name.isEmpty())
        return false;
    QVariant* current = pr_findMember(name);
    if (!current) {
        pr_insert(name, value);
        return true;
    }
    if (current->userType() != value.userType())
        return false;
    *current = value;
    return true;
}

bool CHIntent::pr_isRegisteredKind(int typeId) const
{
    return typeId == m_hsharedptr_id || typeId == m_hintentlist_id || typeId == m_intlist_id
           || typeId == m_doublelist_id || typeId == m_boollist_id;
}

bool CHIntent::pr_isListKind(int typeId) const
{
    // Unlike pr_isRegisteredKind(), this counts QStringList and leaves out the single nested
    // record.
    return typeId == QMetaType::QStringList || typeId == m_hintentlist_id || typeId == m_intlist_id
           || typeId == m_doublelist_id || typeId == m_boollist_id;
}

bool CHIntent::hasMember(QString name) const
{
    return pr_findMember(name) != nullptr;
}

int CHIntent::type(QString name) const
{
    QVariant const* value = pr_findMember(name);
    return value ? value->userType() : QMetaType::UnknownType;
}

QStringList CHIntent::getMemberList() const
{
    return m_memberOrder;
}

bool CHIntent::removeMember(QString name)
{
    if (!pr_findMember(name))
        return false;
    m_members.remove(name);
    m_memberOrder.removeOne(name);
    return true;
}

bool CHIntent::changeMemberToType(QString name, int typeId)
{
    QVariant* value = pr_findMember(name);
    if (!value)
        return false;
    if (value->userType() == typeId)
        return true;
    auto scalar = [](int t) {
        return t == QMetaType::Bool || t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::QString;
    };
    // Lists, nested records and plain QMetaType::Int are refused; integers are stored as LongLong.
    if (!scalar(value->userType()) || !scalar(typeId))
        return false;
    switch (typeId) {
    case QMetaType::Bool:
        *value = QVariant(value->toBool());
        break;
    case QMetaType::LongLong:
        *value = QVariant(value->toLongLong());
        break;
    case QMetaType::Double:
        *value = QVariant(value->toDouble());
        break;
    default:
        *value = QVariant(value->toString());
        break;
    }
    // Also reached when the content does not parse: the text 12 becomes the number 12, but abc
    // becomes 0.
    return true;
}

bool CHIntent::addModifyMember(QString name, bool value)
{
    return pr_setValue(name, QVariant(value));
}

bool CHIntent::addModifyMember(QString name, long long value)
{
    QVariant const* current = pr_findMember(name);
    // A member that is already a double stays one: 5 is stored as 5.0.
    if (current && current->userType() == QMetaType::Double)
        return pr_setValue(name, QVariant(static_cast<double>(value)));
    return pr_setValue(name, QVariant(static_cast<qlonglong>(value)));
}

// Without this overload an int argument would be ambiguous between bool, long long and double.
bool CHIntent::addModifyMember(QString name, int value)
{
    return addModifyMember(name, static_cast<long long>(value));
}

bool CHIntent::addModifyMember(QString name, double value)
{
    QVariant const* current = pr_findMember(name);
    // An integer member stays one and loses the fraction toward zero: 2.9 is stored as 2, -2.9 as
    // -2.
    if (current && current->userType() == QMetaType::LongLong)
        return pr_setValue(name, QVariant(static_cast<qlonglong>(std::trunc(value))));
    return pr_setValue(name, QVariant(value));
}

bool CHIntent::addModifyMember(QString name, QString value)
{
    return pr_setValue(name, QVariant(value));
}

// Without this overload a string literal would turn into a bool, since C++ prefers that conversion
// to building a QString.
bool CHIntent::addModifyMember(QString name, char const* value)
{
    return pr_setValue(name, QVariant(QString::fromUtf8(value)));
}

bool CHIntent::addModifyMember(QString name, std::string value)
{
    return pr_setValue(name, QVariant(QString::fromUtf8(value.c_str())));
}

bool CHIntent::addModifyMember(QString name, QStringList const& value)
{
    return pr_setValue(name, QVariant(value));
}

qlonglong CHIntent::getqlonglongMember(QString name, bool& ok) const
{
    QVariant const* value = pr_findMember(name);
    ok = converts(value, QMetaType::LongLong);
    return ok ? value->toLongLong() : LONG_FAILURE;
}

int CHIntent::getintMember(QString name, bool& ok) const
{
    // LONG_FAILURE fits into an int, so it arrives here unchanged.
    return static_cast<int>(getqlonglongMember(name, ok));
}

bool CHIntent::getboolMember(QString name, bool& ok) const
{
    QVariant const* value = pr_findMember(name);
    ok = converts(value, QMetaType::Bool);
    return ok ? value->toBool() : false;
}

double CHIntent::getdoubleMember(QString name, bool& ok) const
{
    QVariant const* value = pr_findMember(name);
    ok = converts(value, QMetaType::Double);
    return ok ? value->toDouble() : DOUBLE_FAILURE;
}

QString CHIntent::getStringMember(QString name, bool& ok) const
{
    QVariant const* value = pr_findMember(name);
    ok = converts(value, QMetaType::QString);
    return ok ? value->toString() : QString();
}

QStringList CHIntent::getStringListMember(QString name, bool& ok) const
{
    QVariant const* value = pr_findMember(name);
    // Demands the exact kind, as toStringList() would also turn a plain string into a list of one.
    ok = value && value->userType() == QMetaType::QStringList;
    return ok ? value->toStringList() : QStringList();
}

QStringList CHIntent::pr_defaultMemberNames()
{
    QStringList names;
    for (char const* name : DEFAULT_MEMBERS)
        names.append(QLatin1String(name));
    return names;
}

void CHIntent::addDefaultMembers()
{
    // The first two names start at -1 and the other three as empty strings. A member already there
    // is reset if its kind fits: an integer h_id of 7 becomes -1.
    addModifyMember(QLatin1String(DEFAULT_MEMBERS[0]), -1);
    addModifyMember(QLatin1String(DEFAULT_MEMBERS[1]), -1);
    for (int i = 2; i < 5; ++i)
        addModifyMember(QLatin1String(DEFAULT_MEMBERS[i]), "");
}

void CHIntent::removeDefaultMembers()
{
    for (char const* name : DEFAULT_MEMBERS)
        removeMember(QLatin1String(name));
}

void CHIntent::enableActiveRecord()
{
    addDefaultMembers();
    m_activeRecord = true;
}

bool CHIntent::addPrimaryKey(QString name)
{
    if (!hasMember(name) || m_primaryKeys.contains(name, Qt::CaseSensitive))
        return false;
    int kind = type(name);
    // A key must be a single value, so lists and nested records are refused.
    if (kind == QMetaType::UnknownType || kind == QMetaType::QStringList || pr_isRegisteredKind(kind))
        return false;
    m_primaryKeys.append(name);
    return true;
}

QStringList CHIntent::getPrimaryKey() const
{
    return m_primaryKeys;
}
