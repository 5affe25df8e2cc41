// SPDX-License-Identifier: GPL-3.0-or-later
// Bound fields: what the controls show as the current row changes, and what update() collects.
#include "src/platform/BoundCursor.h"
#include "src/platform/Failure.h"

#include <QObject>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace tw {
namespace {

// One row at most: enough to drive the bindings the base class keeps.
class OneRowCursor final : public BoundCursor {
public:
    // No value means no current row: eof() is then true, recordCount() is 0 and fieldValue()
    // throws.
    std::optional<QHash<QString, QString>> row;

    // The row has to be stored before showCurrentRow() runs, because the base class cannot see
    // this member and gets at the new values only through the overrides below.
    void changeRow(std::optional<QHash<QString, QString>> next) {
        row = std::move(next);
        showCurrentRow();
    }
    QHash<QString, QString> collected() const { return boundTexts(); }

    QString recordSource() const override { return QStringLiteral("T"); }
    QString databaseName() const override { return {}; }
    void setDatabaseName(const QString &) override {}
    void refresh() override {}
    bool isOpen() const override { return true; }
    int recordCount() const override { return row ? 1 : 0; }
    bool eof() const override { return !row; }
    void moveFirst() override {}
    void moveLast() override {}
    void moveNext() override {}
    void move(int) override {}
    QString fieldValue(const QString &fieldName) const override {
        // A missing row throws and does not read as empty text, so the base class has to handle
        // that case itself before it can blank the controls.
        if (!row)
            throw Failure(FailureNumber::NoCurrentRecord, "No current record.");
        return row->value(fieldName);
    }
    QStringList fieldNames() const override { return {QStringLiteral("A"), QStringLiteral("B")}; }
    EditMode editMode() const override { return EditMode::None; }
    void addNew() override {}
    void edit() override {}
    void setFieldValue(const QString &, const QString &) override {}
    void update() override {}
    void cancelUpdate() override {}
    void deleteRow() override {}
};

// A plain QObject can play a text control because setProperty() adds a dynamic property to it. A
// property that was never set gives an invalid QVariant, which toString() turns into an empty
// text.
QString textOf(const QObject &control) {
    return control.property("text").toString();
}

TEST(BoundField, showsTheCurrentRowAndEmptyTextWithoutOne) {
    OneRowCursor cursor;
    QObject a, b;
    cursor.bindField(QStringLiteral("A"), &a);
    cursor.bindField(QStringLiteral("B"), &b);

    cursor.changeRow(QHash<QString, QString>{{"A", "Ann"}, {"B", "Lee"}});
    EXPECT_EQ(textOf(a), "Ann");
    EXPECT_EQ(textOf(b), "Lee");

    cursor.changeRow(std::nullopt);
    // Both controls held text just before, so an empty text here shows that they were cleared and
    // not merely left unset.
    EXPECT_EQ(textOf(a), "");
    EXPECT_EQ(textOf(b), "");
}

TEST(BoundField, collectsTheControlsTextsByField) {
    OneRowCursor cursor;
    QObject a, b;
    cursor.bindField(QStringLiteral("A"), &a);
    // The third argument names the property that holds the text; without it, as for a, the
    // property is "text".
    cursor.bindField(QStringLiteral("B"), &b, "title");
    a.setProperty("text", QStringLiteral("typed"));
    b.setProperty("title", QStringLiteral("other property"));

    const QHash<QString, QString> texts = cursor.collected();
    EXPECT_EQ(texts.value("A"), "typed");
    EXPECT_EQ(texts.value("B"), "other property");
    EXPECT_EQ(texts.size(), 2);
}

TEST(BoundField, rebindingMovesTheControlAndDestroyingItEndsTheBinding) {
    OneRowCursor cursor;
    QObject a;
    auto b = std::make_unique<QObject>();
    cursor.bindField(QStringLiteral("A"), &a);
    cursor.bindField(QStringLiteral("B"), b.get());
    // Binding a to B replaces its binding to A, while b keeps its own. Two controls then share
    // field B and none shows A.
    cursor.bindField(QStringLiteral("B"), &a);
    EXPECT_EQ(cursor.boundFields(), QStringList({"B", "B"}));

    // Destroying b must drop its binding, or the next changeRow() would write to a dead object.
    // The surviving binding still works, so a gets "Lee".
    b.reset();
    EXPECT_EQ(cursor.boundFields(), QStringList{"B"});
    cursor.changeRow(QHash<QString, QString>{{"A", "Ann"}, {"B", "Lee"}});
    EXPECT_EQ(textOf(a), "Lee");
}

} // namespace
} // namespace tw
