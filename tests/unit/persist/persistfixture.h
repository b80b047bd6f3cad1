#ifndef PERSISTFIXTURE_H
#define PERSISTFIXTURE_H

#include "chintentinheritor.h"

#include "qtprint.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

typedef QList<QSharedPointer<CHIntent>> IntentList;

// Stored classes of the tests: a parent with a key, a nested child and a list
// of children, each child with a list of leaves.
class CTestLeaf : public CHIntentInheritor
{
public:
    CTestLeaf();
    CHIntent* clone() override { return new CTestLeaf(*this); }
    CHIntent* instance() override { return new CTestLeaf(); }
};

class CTestChild : public CHIntentInheritor
{
public:
    CTestChild();
    CHIntent* clone() override { return new CTestChild(*this); }
    CHIntent* instance() override { return new CTestChild(); }
};

class CTestParent : public CHIntentInheritor
{
public:
    CTestParent();
    CHIntent* clone() override { return new CTestParent(*this); }
    CHIntent* instance() override { return new CTestParent(); }
};

QSharedPointer<CHIntent> makeLeaf(QString const& note);
QSharedPointer<CHIntent> makeChild(QString const& label, QStringList const& leafNotes = QStringList());
// A parent named `name` with one nested child "nested" (leaf "n1") and list children "a" (leaves
// "a1", "a2") and "b".
QSharedPointer<CHIntent> makeParent(QString const& name);

// Each test gets its own state database file with the tables of every registered class.
class PersistTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Rows of a statement on a connection of its own, columns joined by '|'.
    QStringList query(QString const& sql);
    int rows(QString const& table);
    void exec(QString const& sql);

    QTemporaryDir m_dir;
    QString m_file;
};

QStringList sorted(QStringList list);
QStringList labelsOf(IntentList const& list, QString const& member);

#endif // PERSISTFIXTURE_H
