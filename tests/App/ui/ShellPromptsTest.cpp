// The shell's standard alerts, as the user sees them.
#include "App/ShellPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

// "The project … could not be opened" is a failure and carries the warning icon; a plain message
// ("No Tag Window") keeps the information icon.
TEST(ShellPrompts, AFailureCarriesTheWarningIconAndAMessageTheInformationIcon) {
    ShellPrompts prompts;
    const struct {
        const char* what;
        std::function<void(const QString&, const QString&)> show;
        QString title;
        QMessageBox::Icon icon;
    } cases[] = {
        {"a project that could not be opened", prompts.showFailure,
         QStringLiteral("The project “Gone.zentu” could not be opened."), QMessageBox::Warning},
        {"a command without a tag window", prompts.showAlert, QStringLiteral("No Tag Window"),
         QMessageBox::Information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<QMessageBox::Icon> icon;
        QString title;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                icon = box->icon();
                title = box->windowTitle();
                box->accept();
            }
        });
        c.show(c.title, QStringLiteral("There is no file or folder at that place."));
        ASSERT_TRUE(icon.has_value()) << "no alert was shown";
        EXPECT_EQ(*icon, c.icon);
        EXPECT_EQ(title, c.title);
    }
}
