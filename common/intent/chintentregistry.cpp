// Class registry, factory and the intent model's one-time set-up.
#include "chintent.h"
#include "intentmetatypes.h"

#include <QDebug>
#include <QTextCodec>

#include <cstdio>

// Constant-initialised, so it is null before any static constructor runs.
QHash<QString, QSharedPointer<CHIntent>>* CHIntent::mp_registeredClasses = nullptr;

// Set again, to the same values, by the first registration, which may run
// before this file's static initialisation.
int CHIntent::m_hsharedptr_id = namedMetaType<QSharedPointer<CHIntent>>("HSharedPtr");
int CHIntent::m_hintentlist_id = namedMetaType<QList<QSharedPointer<CHIntent>>>("HIntentList");
int CHIntent::m_intlist_id = namedMetaType<QList<qlonglong>>("IntList");
int CHIntent::m_doublelist_id = namedMetaType<QList<double>>("DoubleList");
int CHIntent::m_boollist_id = namedMetaType<QList<bool>>("BoolList");

// Runs once, from the first registerClass call. Allocating the table here lets prototypes register
// during the static initialisation of other files. The codec change acts on the whole process:
// local 8-bit text conversions use UTF-8 from then on.
void CHIntent::pr_setUpRegistry()
{
    mp_registeredClasses = new QHash<QString, QSharedPointer<CHIntent>>();
    m_hsharedptr_id = namedMetaType<QSharedPointer<CHIntent>>("HSharedPtr");
    m_hintentlist_id = namedMetaType<QList<QSharedPointer<CHIntent>>>("HIntentList");
    m_intlist_id = namedMetaType<QList<qlonglong>>("IntList");
    m_doublelist_id = namedMetaType<QList<double>>("DoubleList");
    m_boollist_id = namedMetaType<QList<bool>>("BoolList");
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void CHIntent::registerClass(QString name, QSharedPointer<CHIntent> prototype)
{
    if (!mp_registeredClasses)
        pr_setUpRegistry();
    // The first prototype under a name wins; a later one with the same name is silently ignored.
    if (!mp_registeredClasses->contains(name))
        mp_registeredClasses->insert(name, prototype);
}

bool CHIntent::isClassRegistered(QString name)
{
    return mp_registeredClasses && mp_registeredClasses->contains(name);
}

// Returns the shared prototype itself, or null for an unknown name, so a change to it is seen by
// later lookups.
QSharedPointer<CHIntent> CHIntent::getRegisteredClass(QString name)
{
    if (!mp_registeredClasses)
        return QSharedPointer<CHIntent>();
    return mp_registeredClasses->value(name);
}

// An unregistered name yields a plain CHIntent when createPlain is true and null otherwise. The
// caller owns the raw pointer; the readers put it straight into a QSharedPointer.
CHIntent* CHIntent::factory(QString name, bool createPlain)
{
    QSharedPointer<CHIntent> prototype = getRegisteredClass(name);
    if (prototype) {
        CHIntent* made = prototype->instance();
        // A prototype's own name can differ from the key it was registered under, so the new
        // object is given the key.
        made->setName(name);
        return made;
    }
    return createPlain ? new CHIntent(name) : nullptr;
}

// Members id and total of a class Order are appended as Order.id and Order.total. Both checks come
// before the first append, so list is unchanged when the result is false.
bool CHIntent::addAllElements(QString className, QStringList& list)
{
    QSharedPointer<CHIntent> prototype = getRegisteredClass(className);
    if (!prototype) {
        std::printf("Class %s not registered or doesn't exist\n", className.toLatin1().constData());
        return false;
    }
    if (!prototype->isActiveRecord()) {
        std::printf("Class %s is not an active record enabled class\n", className.toLatin1().constData());
        return false;
    }
    for (QString const& member : prototype->getMemberList())
        list.append(className + QLatin1Char('.') + member);
    return true;
}

// Entries come out in hash order, not in order of registration.
void CHIntent::dumpRegisteredClasses()
{
    if (!mp_registeredClasses)
        return;
    for (auto it = mp_registeredClasses->constBegin(); it != mp_registeredClasses->constEnd(); ++it)
        qDebug() << it.key() << "=" << it.value()->getName();
}
