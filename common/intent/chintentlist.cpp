// List members, nested intents, member transfer and stored identity.
#include "chintent.h"

namespace {

// Handles the list and nested-intent members of CHIntent, stored as QVariants in a table where a
// member's userType decides what may be done with it. Getters compare that type id exactly and
// report a mismatch through ok, while list edits return false. An intent enters the table either
// as a clone, through addModifyMember and append, or as the caller's own object, through the adopt
// methods; both ways make the holder its parent. getTreePathHIntent and resetActiveRecord follow
// nested intents down the tree.
typedef QList<QSharedPointer<CHIntent>> HIntentList;

// Copies one element out and leaves out untouched on failure. The type must match exactly because
// QVariant would otherwise convert: a plain QString turns into a one-entry QStringList, and index
// 0 of it would seem to succeed.
template <typename L>
bool elementAt(QVariant const* value, int typeId, long long index, typename L::value_type& out)
{
    if (!value || value->userType() != typeId || index < 0)
        return false;
    L list = value->value<L>();
    if (index >= list.size())
        return false;
    // The bounds test comes before the cast, so no index is cut short: 4294967296 would become 0
    // as an int but has already been rejected.
    out = list.at(static_cast<int>(index));
    return true;
}

// The variant is written back only after a valid removal. No type test is made here, so the caller
// must pick the L that matches the member's kind.
template <typename L>
bool removeAt(QVariant* value, long long index)
{
    L list = value->value<L>();
    if (index < 0 || index >= list.size())
        return false;
    list.removeAt(static_cast<int>(index));
    *value = QVariant::fromValue(list);
    return true;
}

template <typename L>
QVariant singleList(typename L::value_type const& element)
{
    L list;
    list.append(element);
    return QVariant::fromValue(list);
}

} // namespace

// The table holds this clone rather than the source object, and its parent becomes this intent
// whatever the source had. source must not be null. With defaults true, addDefaultMembers runs
// only when the clone is an active record.
QSharedPointer<CHIntent> CHIntent::pr_storedClone(CHIntent const* source, bool defaults)
{
    // clone() does not change its object; it is non-const only because record
    // classes override it under that signature.
    CHIntent* copy = const_cast<CHIntent*>(source)->clone();
    if (defaults && copy->m_activeRecord)
        copy->addDefaultMembers();
    copy->m_parent = this;
    return QSharedPointer<CHIntent>(copy);
}

bool CHIntent::addModifyMember(QString name, QList<long long> const& value)
{
    return pr_setValue(name, QVariant::fromValue(value));
}

bool CHIntent::addModifyMember(QString name, QList<double> const& value)
{
    return pr_setValue(name, QVariant::fromValue(value));
}

bool CHIntent::addModifyMember(QString name, QList<bool> const& value)
{
    return pr_setValue(name, QVariant::fromValue(value));
}

// Both arguments are tested before cloning, so a rejected call makes no copy. To store the passed
// object itself, use adoptMember.
bool CHIntent::addModifyMember(QString name, CHIntent const* value, bool defaults)
{
    if (!value || name.isEmpty())
        return false;
    return pr_setValue(name, QVariant::fromValue(pr_storedClone(value, defaults)));
}

bool CHIntent::addModifyMember(QString name, QSharedPointer<CHIntent> value, bool defaults)
{
    return addModifyMember(name, value.data(), defaults);
}

// Null entries are dropped, so positions can shift: [a, null, b] is stored as clones of a and b,
// with b at index 1. An input of nulls alone is passed on as an empty list.
bool CHIntent::addModifyMember(QString name, HIntentList const& value, bool defaults)
{
    if (name.isEmpty())
        return false;
    HIntentList copies;
    for (auto const& element : value) {
        if (element)
            copies.append(pr_storedClone(element.data(), defaults));
    }
    return pr_setValue(name, QVariant::fromValue(copies));
}

// ok is false both for a missing member and for one of another kind; an empty list with ok true is
// a real stored one. The other list getters below work the same way.
QList<qlonglong> CHIntent::getIntListMember(QString name, bool& ok) const
{
    QVariant const* value = pr_findMember(name);
    ok = value && value->userType() == m_intlist_id;
    return ok ? value->value<QList<qlonglong>>() : QList<qlonglong>();
}

QList<double> CHIntent::getDoubleListMember(QString name, bool& ok) const
{
    QVariant const* value = pr_findMember(name);
    ok = value && value->userType() == m_doublelist_id;
    return ok ? value->value<QList<double>>() : QList<double>();
}

QList<bool> CHIntent::getBoolListMember(QString name, bool& ok) const
{
    QVariant const* value = pr_findMember(name);
    ok = value && value->userType() == m_boollist_id;
    return ok ? value->value<QList<bool>>() : QList<bool>();
}

// Hands out the stored object, not a clone, so changes made through the pointer show up in this
// intent.
QSharedPointer<CHIntent> CHIntent::getHIntentMember(QString name, bool& ok) const
{
    QVariant const* value = pr_findMember(name);
    ok = value && value->userType() == m_hsharedptr_id;
    return ok ? value->value<QSharedPointer<CHIntent>>() : QSharedPointer<CHIntent>();
}

HIntentList CHIntent::getHIntentListMember(QString name, bool& ok) const
{
    QVariant const* value = pr_findMember(name);
    ok = value && value->userType() == m_hintentlist_id;
    return ok ? value->value<HIntentList>() : HIntentList();
}

QString CHIntent::gslAt(QString name, long long index, bool& ok) const
{
    QString out;
    ok = elementAt<QStringList>(pr_findMember(name), QMetaType::QStringList, index, out);
    return ok ? out : QLatin1String("");
}

// The failure value -32768 may also be a real element, so callers need ok to tell them apart. The
// same holds for -65335.0 in gdlAt and false in gblAt.
long long CHIntent::gilAt(QString name, long long index, bool& ok) const
{
    qlonglong out = 0;
    ok = elementAt<QList<qlonglong>>(pr_findMember(name), m_intlist_id, index, out);
    return ok ? out : -32768;
}

double CHIntent::gdlAt(QString name, long long index, bool& ok) const
{
    double out = 0;
    ok = elementAt<QList<double>>(pr_findMember(name), m_doublelist_id, index, out);
    return ok ? out : -65335.0;
}

bool CHIntent::gblAt(QString name, long long index, bool& ok) const
{
    bool out = false;
    ok = elementAt<QList<bool>>(pr_findMember(name), m_boollist_id, index, out);
    return ok && out;
}

QSharedPointer<CHIntent> CHIntent::ghlAt(QString name, long long index, bool& ok) const
{
    QSharedPointer<CHIntent> out;
    ok = elementAt<HIntentList>(pr_findMember(name), m_hintentlist_id, index, out);
    return ok ? out : QSharedPointer<CHIntent>();
}

// The member must already exist with exactly this list type; append neither creates a member nor
// turns a single value into a list. The static_cast on the variant's raw data is valid only while
// typeId and L name the same type, so each caller must pass a matching pair.
template <typename L>
bool CHIntent::pr_appendTo(QString const& name, int typeId, typename L::value_type const& value)
{
    QVariant* member = pr_findMember(name);
    if (!member || member->userType() != typeId)
        return false;
    // In place: taking the list out and storing it back would copy it whole
    // on every append.
    static_cast<L*>(member->data())->append(value);
    return true;
}

bool CHIntent::append(QString name, QString value)
{
    return pr_appendTo<QStringList>(name, QMetaType::QStringList, value);
}

// Without this overload a string literal would take the built-in pointer-to-bool conversion and
// select the bool version instead of the QString one.
bool CHIntent::append(QString name, char const* value)
{
    return append(name, QString::fromUtf8(value));
}

bool CHIntent::append(QString name, long long value)
{
    return pr_appendTo<QList<qlonglong>>(name, m_intlist_id, value);
}

bool CHIntent::append(QString name, double value)
{
    return pr_appendTo<QList<double>>(name, m_doublelist_id, value);
}

bool CHIntent::append(QString name, bool value)
{
    return pr_appendTo<QList<bool>>(name, m_boollist_id, value);
}

bool CHIntent::append(QString name, CHIntent const* value, bool defaults)
{
    // pr_appendTo tests the kind again; testing it here first avoids making a clone only to throw
    // it away.
    if (!value || type(name) != m_hintentlist_id)
        return false;
    return pr_appendTo<HIntentList>(name, m_hintentlist_id, pr_storedClone(value, defaults));
}

bool CHIntent::append(QString name, QSharedPointer<CHIntent> value, bool defaults)
{
    return append(name, value.data(), defaults);
}

// Stores the object without cloning, which suits intents just built by a reader. The parent is set
// after the store succeeds, so a refused object keeps the one it had.
bool CHIntent::adoptMember(QString name, QSharedPointer<CHIntent> fresh)
{
    if (!fresh || !pr_setValue(name, QVariant::fromValue(fresh)))
        return false;
    fresh->m_parent = this;
    return true;
}

// Nulls are left out first, so the loop that sets parents can dereference each entry. If the store
// is refused, no element's parent changes.
bool CHIntent::adoptMember(QString name, HIntentList const& fresh)
{
    HIntentList held;
    for (auto const& element : fresh) {
        if (element)
            held.append(element);
    }
    if (!pr_setValue(name, QVariant::fromValue(held)))
        return false;
    for (auto const& element : held)
        element->m_parent = this;
    return true;
}

// A single nested intent is first turned into a list, so a member holding a that adopts b ends up
// as [a, b], with neither cloned. A missing member gives false, so the first element has to go in
// through adoptMember.
bool CHIntent::adoptIntoList(QString name, QSharedPointer<CHIntent> fresh)
{
    QVariant* member = pr_findMember(name);
    if (!member)
        return false;
    if (member->userType() == m_hsharedptr_id)
        *member = singleList<HIntentList>(member->value<QSharedPointer<CHIntent>>());
    if (!fresh || !pr_appendTo<HIntentList>(name, m_hintentlist_id, fresh))
        return false;
    fresh->m_parent = this;
    return true;
}

// The result -1 means missing or not a list, which keeps it apart from 0 for an empty list.
long long CHIntent::lcount(QString name) const
{
    QVariant const* value = pr_findMember(name);
    if (!value || !pr_isListKind(value->userType()))
        return -1;
    int kind = value->userType();
    if (kind == QMetaType::QStringList)
        return value->toStringList().size();
    if (kind == m_intlist_id)
        return value->value<QList<qlonglong>>().size();
    if (kind == m_doublelist_id)
        return value->value<QList<double>>().size();
    if (kind == m_boollist_id)
        return value->value<QList<bool>>().size();
    // The intent list is taken to be the one kind left, so a new list kind needs its own branch
    // above.
    return value->value<HIntentList>().size();
}

// Later elements move down by one: removing index 0 from [a, b, c] leaves b at 0. Removing the
// last one leaves an empty list, not a missing member.
bool CHIntent::lremove(QString name, long long index)
{
    QVariant* value = pr_findMember(name);
    if (!value)
        return false;
    int kind = value->userType();
    if (kind == QMetaType::QStringList)
        return removeAt<QStringList>(value, index);
    if (kind == m_intlist_id)
        return removeAt<QList<qlonglong>>(value, index);
    if (kind == m_doublelist_id)
        return removeAt<QList<double>>(value, index);
    if (kind == m_boollist_id)
        return removeAt<QList<bool>>(value, index);
    if (kind == m_hintentlist_id)
        return removeAt<HIntentList>(value, index);
    return false;
}

// The member keeps its place in the table; a nested intent is replaced by a clone.
bool CHIntent::changeBasicToList(QString name)
{
    QVariant* value = pr_findMember(name);
    // A member that is already a list gives false, so a second call does not wrap it again.
    if (!value || pr_isListKind(value->userType()))
        return false;
    int kind = value->userType();
    if (kind == m_hsharedptr_id)
        *value = singleList<HIntentList>(pr_storedClone(value->value<QSharedPointer<CHIntent>>().data(), false));
    else if (kind == QMetaType::Double)
        *value = singleList<QList<double>>(value->toDouble());
    else if (kind == QMetaType::QString)
        *value = singleList<QStringList>(value->toString());
    else if (kind == QMetaType::LongLong)
        *value = singleList<QList<qlonglong>>(value->toLongLong());
    else if (kind == QMetaType::Bool)
        *value = singleList<QList<bool>>(value->toBool());
    else
        return false;
    return true;
}

// For the path [a, b] this takes member a here, then member b of that intent. The first missing or
// non-intent name ends the walk with null, not with the last intent reached.
QSharedPointer<CHIntent> CHIntent::getTreePathHIntent(QStringList path) const
{
    if (path.isEmpty())
        return QSharedPointer<CHIntent>();
    bool ok = false;
    QSharedPointer<CHIntent> current = gh(path.first(), ok);
    for (int i = 1; current && i < path.size(); ++i)
        current = current->gh(path.at(i), ok);
    return current;
}

// Default members, names containing __attr and the names in leaveOut stay behind. The result tells
// whether at least one member got past that filter, not whether each store succeeded.
bool CHIntent::membersCopy(QSharedPointer<CHIntent> target, QStringList leaveOut)
{
    if (!target)
        return false;
    QStringList const defaults = pr_defaultMemberNames();
    bool copied = false;
    bool ok = false;
    for (QString const& name : getMemberList()) {
        if (defaults.contains(name) || name.contains(QLatin1String("__attr")) || leaveOut.contains(name))
            continue;
        copied = true;
        int kind = type(name);
        // LongLong goes through the 64-bit getter so large values arrive whole.
        if (kind == QMetaType::Bool)
            target->amm(name, gb(name, ok));
        else if (kind == QMetaType::LongLong)
            target->amm(name, static_cast<long long>(gll(name, ok)));
        else if (kind == QMetaType::Double)
            target->amm(name, gd(name, ok));
        else if (kind == QMetaType::QString)
            target->amm(name, gs(name, ok));
        else if (kind == QMetaType::QStringList)
            target->amm(name, gsl(name, ok));
        else if (kind == m_intlist_id)
            target->amm(name, gil(name, ok));
        else if (kind == m_doublelist_id)
            target->amm(name, gdl(name, ok));
        else if (kind == m_boollist_id)
            target->amm(name, gbl(name, ok));
        else if (kind == m_hintentlist_id)
            target->amm(name, ghl(name, ok), true);
        else if (kind == m_hsharedptr_id)
            target->amm(name, gh(name, ok), true);
    }
    return copied;
}

// Only source is tested here; a null target is caught by the other overload.
bool CHIntent::membersCopy(QSharedPointer<CHIntent> source, QSharedPointer<CHIntent> target, QStringList leaveOut)
{
    if (!source)
        return false;
    return source->membersCopy(target, leaveOut);
}

// Nested intents and list elements are handled before this one. A plain intent gains no default
// members but still passes the call on, so an active record below it is reached.
void CHIntent::resetActiveRecord()
{
    bool ok = false;
    for (QString const& name : getMemberList()) {
        int kind = type(name);
        if (kind == m_hsharedptr_id) {
            QSharedPointer<CHIntent> nested = gh(name, ok);
            if (ok && nested)
                nested->resetActiveRecord();
        } else if (kind == m_hintentlist_id) {
            for (auto const& element : ghl(name, ok)) {
                if (element)
                    element->resetActiveRecord();
            }
        }
    }
    if (m_activeRecord)
        addDefaultMembers();
}
