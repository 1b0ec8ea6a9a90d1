/*
 * Checks that ports can be given and are shown by the names stored for the matrix the link leads
 * to. Each run first stores two sets of names in a settings file of its own, one for a TCP address
 * and one for COM3, then starts a simulated matrix and runs the command line with that settings
 * folder. Output and exit code are compared with the row, the settings file must be unchanged, and
 * bad usage must send nothing. A further test reaches names filed under a MAC through the address
 * alone.
 */
#include <gtest/gtest.h>

#include "cli/CliProcessRig.h"
#include "names/MatrixNames.h"
#include "platform/QtSettings.h"
#include "unit/cli/CliTestNames.h"

namespace tessaroute::testing {
namespace {

// SerialCom gives the port as COM3 and SerialPath as the path of the device. Both must lead to the
// names stored for COM3.
enum class Via { Tcp, SerialCom, SerialPath };

struct NamesCase {
    friend void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Via via;
    // Route takes the input first, while its output line starts with the output. "in3" is only a
    // name for route and means input 5, but edid also reads IN3 as input 3, so there the same word
    // is ambiguous and refused.
    std::vector<const char*> words;
    // 64 also makes the test demand that the simulator received nothing.
    int exitCode;
    std::string out;  // standard output, whole
    const char* err;  // contained in standard error ("": empty)
};

// The matrix at the test's address is named as hallNames(); the one on COM3 is another matrix,
// with names of its own.
MatrixNames comNames() {
    // Position is the port number: Camera is input 3 and Stage Left is output 2, which is B.
    return {{"", "", "Camera"}, {"", "Stage Left"}};
}

// The routes 3,1,4,1,5,2,6,8 read from output A to H. Only input 3 and output B have names at
// COM3, so the other ports are printed bare.
const char* const kComRoutes = "A 3 (Camera)\nB (Stage Left) 1\nC 4\nD 1\nE 5\nF 2\nG 6\nH 8\n";
const char* const kDefault = "1080p,Stereo Audio 2.0";

// Only input 3 is named, and the other lines carry no "name" key at all.
std::string edidStatusJson() {
    std::string out;
    for (int n = 1; n <= 8; ++n)
        out += "{\"input\":\"IN" + std::to_string(n) + "\",\"edid\":\"" + kDefault + "\"" +
               (n == 3 ? ",\"name\":\"Camera\"" : "") + "}\n";
    return out;
}

// Against a matrix with routes 3,1,4,1,5,2,6,8, inputs 1,3,5 and outputs A,B connected.
const NamesCase kNamesCases[] = {
    {"RouteByNamesInAnyCaseTcp",
     Via::Tcp,
     {"route", "laptop", "PROJECTOR"},
     0,
     "B (Projector) 3 (Laptop)\n",
     ""},
    {"RouteByNumbersShowsTheNamesTcp", Via::Tcp, {"route", "3", "b"}, 0, "B (Projector) 3 (Laptop)\n", ""},
    {"RouteOfUnnamedPortsAsBeforeTcp", Via::Tcp, {"route", "4", "C"}, 0, "C 4\n", ""},
    {"RouteByNamesWithBlanksJsonTcp",
     Via::Tcp,
     {"--json", "route", "Lectern PC", "lectern screen"},
     0,
     "{\"output\":\"A\",\"input\":8,\"outputName\":\"Lectern Screen\",\"inputName\":\"Lectern PC\"}\n",
     ""},
    {"RouteOfAnInputNamedIn3Tcp", Via::Tcp, {"route", "in3", "A"}, 0, "A (Lectern Screen) 5 (IN3)\n", ""},
    {"RouteTracedWithNamesTcp",
     Via::Tcp,
     {"--trace", "route", "Laptop", "Projector"},
     0,
     "B (Projector) 3 (Laptop)\n",
     "route Laptop (3) to Projector (B)"},
    {"RoutesSerialCom", Via::SerialCom, {"routes"}, 0, kComRoutes, ""},
    {"RoutesByTheDevicePathOfCom3", Via::SerialPath, {"routes"}, 0, kComRoutes, ""},
    {"StatusTcp",
     Via::Tcp,
     {"status"},
     0,
     "HDMI IN1: Connect\nHDMI IN2: Disconnect (all)\nHDMI IN3: Connect (Laptop)\nHDMI IN4: Disconnect\n"
     "HDMI IN5: Connect (IN3)\nHDMI IN6: Disconnect\nHDMI IN7: Disconnect (03)\n"
     "HDMI IN8: Disconnect (Lectern PC)\nHDMI OUTA: Connect (Lectern Screen)\nHDMI OUTB: Connect "
     "(Projector)\n"
     "HDMI OUTC: Disconnect\nHDMI OUTD: Disconnect\nHDMI OUTE: Disconnect\nHDMI OUTF: Disconnect\n"
     "HDMI OUTG: Disconnect\nHDMI OUTH: Disconnect\nDevice: HDMI MATRIX 8X8\nVersion: 1.2\n",
     ""},
    {"EdidSetByNameSerialCom",
     Via::SerialCom,
     {"edid", "set", "camera", "15"},
     0,
     "IN3 (Camera): DVI 1920X1200\n",
     ""},
    {"EdidCopyByNamesTcp",
     Via::Tcp,
     {"edid", "copy", "projector", "LECTERN PC"},
     0,
     "IN8 (Lectern PC): Copy HDMI OUT B\n",
     "Copy successfully!"},
    {"EdidStatusJsonSerialPath", Via::SerialPath, {"--json", "edid", "status"}, 0, edidStatusJson(), ""},
    // Refused before the link opens.
    {"UnknownNameTcp",
     Via::Tcp,
     {"route", "Desktop", "B"},
     64,
     "",
     "input Desktop is not 1 to 8 or the name of an input"},
    {"OutputNameForAnInputTcp",
     Via::Tcp,
     {"route", "Projector", "A"},
     64,
     "",
     "input Projector is not 1 to 8 or the name of an input (Projector is the name of output B)"},
    {"InputNameForAnOutputTcp",
     Via::Tcp,
     {"route", "1", "laptop"},
     64,
     "",
     "output laptop is not A to H (or 1 to 8) or the name of an output (laptop is the name of input 3)"},
    {"AnotherMatrixsNameSerialCom",
     Via::SerialCom,
     {"route", "Laptop", "B"},
     64,
     "",
     "input Laptop is not 1 to 8 or the name of an input"},
    {"UnknownEdidSourceSerialPath",
     Via::SerialPath,
     {"edid", "copy", "Projector", "1"},
     64,
     "",
     "output Projector is not A to H (or 1 to 8) or the name of an output"},
    {"AmbiguousTwoDigitsTcp",
     Via::Tcp,
     {"route", "03", "A"},
     64,
     "",
     "input 03 is ambiguous: it is also the name of input 7"},
    {"AmbiguousEdidInputTcp",
     Via::Tcp,
     {"edid", "default", "IN3"},
     64,
     "",
     "input IN3 is ambiguous: it is also the name of input 5"},
    {"AmbiguousAllTcp",
     Via::Tcp,
     {"edid", "set", "All", "1"},
     64,
     "",
     "input All is ambiguous: it is also the name of input 2"},
};

// The program's settings in a folder of the test's own, where the program keeps them on Linux.
class CliNamesRig : public ::testing::Test, protected OwnMatrix {
  protected:
    QTemporaryDir settingsHome;

    // The folder goes to the command line as the last argument of runCli, so this relative path
    // has to match the one the program uses below it.
    QString settingsFile() const {
        return settingsHome.filePath(QStringLiteral("Tessaroute/tessaroute.conf"));
    }
    // The settings object ends with this call, so the test holds none open while the command line
    // reads the file.
    void storeFor(const MatrixIdentity& matrix, const MatrixNames& names) {
        QtSettings settings(settingsFile());
        storeNames(settings, namesKey(matrix), names);
    }
    // Returns nothing when the file cannot be opened. The test therefore checks that the text is
    // not empty before comparing, or two failed reads would count as unchanged.
    QByteArray settingsText() const {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList linkArgsVia(Via via) const {
        if (via == Via::SerialCom) return {QStringLiteral("--serial"), QStringLiteral("COM3")};
        return linkArgs(via == Via::Tcp ? Link::Tcp : Link::Serial);
    }
};

// Kept apart from the rig so that the test at the end can use the same settings helpers without a
// parameter.
class CliNames : public CliNamesRig, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(CliNames, PortsAreGivenAndShownByTheNamesTheProgramKeepsForTheMatrix) {
    const NamesCase& c = GetParam();
    // Both sets are stored for every row, so the link alone decides which applies: Laptop is input
    // 3 at the address but is refused as unknown over COM3.
    storeFor({"", true, address.toStdString(), ""}, hallNames());
    storeFor({"", false, "", "COM3"}, comNames());
    Sim sim =
        startSim({QStringLiteral("--routes"), QStringLiteral("3,1,4,1,5,2,6,8"), QStringLiteral("--inputs"),
                  QStringLiteral("1,3,5"), QStringLiteral("--outputs"), QStringLiteral("1,2")});
    ASSERT_TRUE(sim.started()) << sim.errors();

    QStringList args = linkArgsVia(c.via);
    for (const char* word : c.words) args << QString::fromUtf8(word);
    // COM3 is the entry of the test's folder.
    qputenv("TESSAROUTE_PORT_DIR", QFile::encodeName(dir.path()));
    // Taken after both sets are stored and before the run, so any difference afterwards comes from
    // the command.
    const QByteArray before = settingsText();
    ASSERT_FALSE(before.isEmpty());
    // The empty third argument means no action during the run; it is there to reach the settings
    // folder.
    const CliRun run = runCli(args, 30000, {}, settingsHome.path());
    // The command line inherits this process's environment, so the variable is removed before
    // later tests start theirs.
    qunsetenv("TESSAROUTE_PORT_DIR");
    expectOutcome(run, c.exitCode, c.out, c.err);
    EXPECT_EQ(settingsText(), before) << "the command line only reads the settings";
    if (c.exitCode == 64) {
        EXPECT_TRUE(simReceivedIn(log).empty()) << "nothing is sent on bad usage";
    }
}

INSTANTIATE_TEST_SUITE_P(Words, CliNames, ::testing::ValuesIn(kNamesCases),
                         [](const ::testing::TestParamInfo<NamesCase>& info) {
                             return std::string(info.param.name);
                         });

// The program keeps names under the MAC once a search found the matrix; the address alone still
// leads to them through the MAC the search saw there.
TEST_F(CliNamesRig, AnAddressFindsTheNamesKeptUnderTheMacASearchSawThere) {
    const std::string mac = "0A1B2C3D4E5F";
    {
        // The block ends this settings object before storeFor opens the same file again.
        QtSettings settings(settingsFile());
        rememberMacAt(settings, address.toStdString(), mac);
    }
    // Here the identity has a MAC as well as the address, unlike in the rows above. The command is
    // given only the address, so it can resolve "laptop" only through the MAC remembered just
    // before.
    storeFor({mac, true, address.toStdString(), ""}, hallNames());
    Sim sim = startSim({QStringLiteral("--routes"), QStringLiteral("3,1,4,1,5,2,6,8")});
    ASSERT_TRUE(sim.started()) << sim.errors();
    QStringList args = linkArgsVia(Via::Tcp);
    args << QStringLiteral("route") << QStringLiteral("laptop") << QStringLiteral("Projector");
    const CliRun run = runCli(args, 30000, {}, settingsHome.path());
    expectOutcome(run, 0, "B (Projector) 3 (Laptop)\n", "");
}

}  // namespace
}  // namespace tessaroute::testing
