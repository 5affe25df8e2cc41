// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/desktop/ProgramOptions.h"

#include "tests/support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tw {
namespace {

using testing::HasSubstr;
using Action = ProgramOptions::Action;

struct OptionsCase {
    QStringList arguments;
    Action action;
    QString command = {};
    bool autostart = false;
    // A piece of the help, version or error text; empty: the text is empty.
    QString text = {};
    QString file = {};
};

void PrintTo(const OptionsCase &c, std::ostream *out) {
    *out << c.arguments.join(u' ').toStdString();
}

class ProgramOptionsTable : public testing::TestWithParam<OptionsCase> {
protected:
    void SetUp() override { qunsetenv("TUMBLEWICK_TEST_MODE"); }
};

TEST_P(ProgramOptionsTable, ReadsTheCommandLine) {
    const OptionsCase &c = GetParam();
    const ProgramOptions options = ProgramOptions::parse(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.autostart, c.autostart);
    EXPECT_EQ(options.file, c.file);
    if (c.text.isEmpty())
        EXPECT_EQ(options.text, QString());
    else
        EXPECT_THAT(options.text.toStdString(), HasSubstr(c.text.toStdString()));
    EXPECT_FALSE(options.testMode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramOptionsTable,
    testing::Values(
        OptionsCase{{"tumblewick"}, Action::Run},
        // The program's own path is not an option, whatever it is called.
        OptionsCase{{"--command"}, Action::Run},
        OptionsCase{{"/usr/bin/tumblewick", "--help"},
                    Action::ShowHelp,
                    {},
                    false,
                    "Usage: tumblewick [options]"},
        OptionsCase{{"tumblewick", "-h"}, Action::ShowHelp, {}, false, "--autostart <on|off>"},
        OptionsCase{{"tumblewick", "--command", "TellJoke", "--help"},
                    Action::ShowHelp,
                    {},
                    false,
                    "--command <NAME>"},
        OptionsCase{{"tumblewick", "--version"},
                    Action::ShowVersion,
                    {},
                    false,
                    "Tumblewick " TUMBLEWICK_VERSION "\n"},
        OptionsCase{{"tumblewick", "-v"}, Action::ShowVersion, {}, false, "Tumblewick "},
        OptionsCase{{"tumblewick", "--command", "TellJoke"}, Action::SendCommand, "TellJoke"},
        OptionsCase{{"tumblewick", "--command=Open Address Book"},
                    Action::SendCommand,
                    "Open Address Book"},
        OptionsCase{
            {"tumblewick", "-command", "NOTEShopping"}, Action::SendCommand, "NOTEShopping"},
        OptionsCase{{"tumblewick", "--autostart", "on"}, Action::SetAutostart, {}, true},
        OptionsCase{{"tumblewick", "--import-contacts", "my phone.vcf"},
                    Action::ImportContacts,
                    {},
                    false,
                    {},
                    "my phone.vcf"},
        OptionsCase{{"tumblewick", "--export-contacts=book.vcf"},
                    Action::ExportContacts,
                    {},
                    false,
                    {},
                    "book.vcf"},
        OptionsCase{{"tumblewick", "--export-contacts"},
                    Action::Error,
                    {},
                    false,
                    "Missing value after '--export-contacts'"},
        OptionsCase{{"tumblewick", "--import-contacts", "a.csv", "--command", "Help"},
                    Action::Error,
                    {},
                    false,
                    "cannot be given together"},
        OptionsCase{{"tumblewick", "--autostart=OFF"}, Action::SetAutostart, {}, false},
        OptionsCase{{"tumblewick", "--command"},
                    Action::Error,
                    {},
                    false,
                    "Missing value after '--command'"},
        OptionsCase{{"tumblewick", "--command", " "},
                    Action::Error,
                    {},
                    false,
                    "--command needs the name of a command."},
        OptionsCase{{"tumblewick", "--autostart", "yes"},
                    Action::Error,
                    {},
                    false,
                    "--autostart takes on or off, not 'yes'."},
        OptionsCase{{"tumblewick", "--autostart", "on", "--autostart", "off"},
                    Action::Error,
                    {},
                    false,
                    "only once"},
        OptionsCase{{"tumblewick", "--autostart", "on", "--command", "TellJoke"},
                    Action::Error,
                    {},
                    false,
                    "cannot be given together"},
        OptionsCase{{"tumblewick", "--frobnicate"},
                    Action::Error,
                    {},
                    false,
                    "Unknown option 'frobnicate'."},
        OptionsCase{{"tumblewick", "notes.txt"},
                    Action::Error,
                    {},
                    false,
                    "Unexpected argument 'notes.txt'."},
        OptionsCase{
            {"tumblewick", "--bogus"}, Action::Error, {}, false, "Try 'tumblewick --help'"}));

// The test interface exists only in builds made for the tests; a build for users refuses the
// switch and ignores the variable.
TEST(ProgramOptions, TestModeOnlyWhereTheBuildHasIt) {
    qunsetenv("TUMBLEWICK_TEST_MODE");
    const ProgramOptions bySwitch = ProgramOptions::parse({"tumblewick", "--test-mode"});
    qputenv("TUMBLEWICK_TEST_MODE", "1");
    const ProgramOptions byVariable = ProgramOptions::parse({"tumblewick"});
    qputenv("TUMBLEWICK_TEST_MODE", "0");
    const ProgramOptions switchedOff = ProgramOptions::parse({"tumblewick"});
    qunsetenv("TUMBLEWICK_TEST_MODE");

    EXPECT_FALSE(switchedOff.testMode);
    if (ProgramOptions::testModeAvailable()) {
        EXPECT_EQ(bySwitch.action, Action::Run);
        EXPECT_TRUE(bySwitch.testMode);
        EXPECT_TRUE(byVariable.testMode);
        EXPECT_THAT(ProgramOptions::parse({"tumblewick", "--help"}).text.toStdString(),
                    HasSubstr("--test-mode"));
    } else {
        EXPECT_EQ(bySwitch.action, Action::Error);
        EXPECT_FALSE(byVariable.testMode);
        EXPECT_THAT(ProgramOptions::parse({"tumblewick", "--help"}).text.toStdString(),
                    testing::Not(HasSubstr("--test-mode")));
    }
}

} // namespace
} // namespace tw
