#include "Stack/ui/RowRenameHandler.h"
#include "Stack/ui/StackRowLabelField.h"

#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RenameFixture : ::testing::Test {
    RenameFixture() {
        window.resize(300, 100);
        field = new StackRowLabelField(&window);
        field->setGeometry(0, 0, 120, 24);
        elsewhere = new QPushButton(QStringLiteral("Other"), &window);
        elsewhere->setGeometry(150, 50, 80, 24);
        window.show();
        handler.allRowNames = [this] { return rowNames; };
        handler.onRenameConfirmed = [this](const QUuid& id, const QString& from, const QString& to) {
            EXPECT_EQ(id, rowId);
            log.push_back(QStringLiteral("confirmed %1 -> %2").arg(from, to).toStdString());
        };
        handler.onRenameCancelled = [this](const QUuid&) { log.push_back("refused"); };
        handler.onEditingEnded = [this](const QUuid& id) {
            EXPECT_EQ(id, rowId);
            log.push_back("ended");
        };
    }

    void begin(const QString& name) {
        field->setText(name);
        handler.currentRowId = rowId;
        handler.originalName = name;
        handler.rowColor = QColor(200, 60, 60);
        handler.rowTextColor.reset();
        handler.beginEditing(field);
    }
    void type(const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    QWidget window;
    StackRowLabelField* field = nullptr;
    QPushButton* elsewhere = nullptr;
    RowRenameHandler handler;
    QUuid rowId = QUuid::createUuid();
    QStringList rowNames{QStringLiteral("New Row"), QStringLiteral("Defence")};
    std::vector<std::string> log;
};

TEST_F(RenameFixture, NamesAreCheckedWhenReturnIsPressed) {
    struct Case {
        const char* typed;
        std::vector<std::string> expected;
        const char* shown;
    };
    const Case cases[] = {
        {"  Attack  ", {"confirmed New Row -> Attack", "ended"}, "Attack"},
        {"   ", {"refused", "ended"}, "New Row"},
        {"NEW ROW", {"refused", "ended"}, "New Row"}, // its own name in another case
        {"defence", {"refused", "ended"}, "New Row"},
        {"New Row", {"ended"}, "New Row"},
        {" New Row ", {"ended"}, "New Row"},
    };
    for (const Case& c : cases) {
        log.clear();
        begin(QStringLiteral("New Row"));
        type(QString::fromUtf8(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(log, c.expected) << c.typed;
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_FALSE(field->isEditable());
        EXPECT_FALSE(handler.currentRowId);
        EXPECT_FALSE(handler.hasClickMonitor());
    }
}

TEST_F(RenameFixture, ARefusedNameShowsARedBorderForEightTenthsOfASecond) {
    begin(QStringLiteral("New Row"));
    type(QStringLiteral("Defence"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->borderWidth(), 2);
    // The border is drawn in red over the label.
    const QImage image = field->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(0, 12)).rgb(), SystemColors::red().rgb());
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->borderWidth() == 0; }, 3000));
}

TEST_F(RenameFixture, EscapeRestoresTheNameAndReportsOnlyTheEnd) {
    begin(QStringLiteral("New Row"));
    type(QStringLiteral("Attack"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(log, (std::vector<std::string>{"ended"}));
    EXPECT_EQ(field->text(), QStringLiteral("New Row"));
}

TEST_F(RenameFixture, AClickOutsideTheFieldCommits) {
    begin(QStringLiteral("New Row"));
    type(QStringLiteral("Pressing"));
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(30, 12)); // inside: still editing
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(field->isEditable());
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"confirmed New Row -> Pressing", "ended"}));
}

TEST_F(RenameFixture, EditingLooksFollowTheRowColours) {
    struct Case {
        std::optional<QColor> rowColor;
        std::optional<QColor> textColor;
        QColor expectedText;
    };
    const Case cases[] = {
        {QColor(200, 60, 60), QColor(Qt::yellow), QColor(Qt::yellow)},
        {QColor(200, 60, 60), std::nullopt, SystemColors::label()},
        {std::nullopt, std::nullopt, SystemColors::secondaryLabel()},
    };
    for (const Case& c : cases) {
        field->setText(QStringLiteral("Row"));
        handler.currentRowId = rowId;
        handler.originalName = QStringLiteral("Row");
        handler.rowColor = c.rowColor;
        handler.rowTextColor = c.textColor;
        handler.beginEditing(field);
        EXPECT_EQ(field->textColor(), c.expectedText);
        EXPECT_EQ(field->drawsBackground(), c.rowColor.has_value());
        EXPECT_TRUE(field->isEditable());
        QTest::keyClick(field, Qt::Key_Escape);
    }
}

} // namespace
