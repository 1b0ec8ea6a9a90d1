/*
 * Answers the HTTP requests for the matrices and the panel's files, and renders matrix events as
 * JSON. handle separates files from API paths and finds the matrix, then handleMatrix chooses by
 * the next path segment, with backups going on to handleBackup. State already held by a session is
 * answered at once, while work for the matrix goes through run, which queues it and replies when
 * it ends. Those late replies hold pointers to the matrix entries and sessions, which must
 * therefore outlive the queued operations.
 */
#include "server/ServerApi.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "backup/BackupDiff.h"
#include "cli/CliCommandLine.h"
#include "cli/CliEdid.h"
#include "cli/CliNames.h"
#include "edid/EdidTable.h"

namespace tessaroute::server {

namespace {

using Code = OperationResult::Code;

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
QByteArray json(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
// Failures share one body shape, {"error": message}, so a client can read the reason the same way
// for each status.
HttpReply error(int status, const QString& message) {
    return {status, json(QJsonObject{{QStringLiteral("error"), message}})};
}
QString q(const std::string& text) {
    return QString::fromStdString(text);
}
// Output 1 gives "A" and output 8 gives "H"; there is no range check, so callers pass 1 to 8.
QString letter(int output) {
    return QString(QChar(static_cast<char16_t>('A' + output - 1)));
}
// An unnamed port has no name key at all, rather than an empty string.
void addName(QJsonObject& object, const char* key, const std::string& name) {
    if (!name.empty()) object.insert(QLatin1String(key), q(name));
}

// A port from the path or the body: a number, a letter (outputs) or a name; why not otherwise.
std::variant<std::string, int> portOf(const MatrixNames& names, bool input, const QJsonValue& value) {
    // JSON numbers are doubles, so 3 is accepted and 3.5 is refused because it differs from its
    // whole part. The range is tested first, which keeps the conversion to int within bounds.
    if (value.isDouble()) {
        const double n = value.toDouble();
        if (n >= 1 && n <= 8 && n == static_cast<int>(n)) return static_cast<int>(n);
        return (input ? "input " : "output ") + QString::number(n).toStdString() + " is not 1 to 8";
    }
    // A key missing from the body arrives as an undefined value and also ends here, so the message
    // asks for the port.
    if (!value.isString())
        return std::string(input ? "give the input as a number or a name" : "give the output");
    const std::string word = value.toString().toStdString();
    // Path segments come in as strings, so the "3" of a path is parsed here and not by the number
    // branch. namedPort gets the parsed port together with the word and the names.
    return cli::namedPort(names, input, word, input ? cli::parseInput(word) : cli::parseOutput(word),
                          input ? "1 to 8" : "A to H (or 1 to 8)");
}

// These words are what clients see as a difference's "field", so renaming one changes the API.
const char* fieldName(backup::Difference::Field field) {
    using Field = backup::Difference::Field;
    switch (field) {
        case Field::Route:
            return "route";
        case Field::Edid:
            return "edid";
        case Field::InputName:
            return "inputName";
        case Field::OutputName:
            return "outputName";
        case Field::Preset:
            return "preset";
        case Field::Network:
            return "network";
    }
    return "";
}

QJsonArray differencesJson(const std::vector<backup::Difference>& differences) {
    QJsonArray list;
    for (const backup::Difference& d : differences)
        list.append(QJsonObject{{QStringLiteral("field"), QLatin1String(fieldName(d.field))},
                                {QStringLiteral("index"), d.index},
                                {QStringLiteral("text"), q(d.text)}});
    return list;
}

// Names and presets are the program's settings, which the server does not write.
bool writtenByRestore(const backup::Difference& d) {
    using Field = backup::Difference::Field;
    // This lists what a restore writes, so a field added to the enum counts as not written until
    // it is named here.
    return d.field == Field::Route || d.field == Field::Edid || d.field == Field::Network;
}

}  // namespace

// The id must match exactly, case included. The result points into matrices_ and is null when no
// entry has that id.
const ServerApi::Matrix* ServerApi::find(const QString& id) const {
    for (const Matrix& m : matrices_)
        if (q(m.id) == id) return &m;
    return nullptr;
}

QJsonObject ServerApi::routeJson(const Matrix& m, int output) const {
    // Input 0 means the route is unknown and is sent as null. The input's name and the stale mark
    // are then left out: an unknown, unnamed output 2 gives {"output":"B","input":null}.
    const int input = m.session->route(output);
    QJsonObject o{{QStringLiteral("output"), letter(output)},
                  {QStringLiteral("input"), input == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(input)}};
    addName(o, "outputName", m.session->names().output(output));
    if (input != 0) addName(o, "inputName", m.session->names().input(input));
    if (input != 0 && m.session->routeStale(output)) o.insert(QStringLiteral("stale"), true);
    return o;
}

// The matrix list, the single matrix and the status reply are built on this object, so a key added
// here appears in all three.
QJsonObject ServerApi::matrixJson(const Matrix& m) const {
    return {{QStringLiteral("id"), q(m.id)},
            {QStringLiteral("link"), q(m.linkText)},
            {QStringLiteral("connected"), m.session->connected()},
            {QStringLiteral("device"), q(m.session->device())},
            {QStringLiteral("version"), q(m.session->version())}};
}

void ServerApi::serveFile(const QString& path, const HttpAdapter::Respond& respond) {
    // A fixed table: nothing the client sends becomes a file name.
    struct Served {
        const char* path;
        const char* resource;
        const char* type;
    };
    static constexpr Served kFiles[] = {
        {"/", ":/panel/index.html", "text/html; charset=utf-8"},
        {"/index.html", ":/panel/index.html", "text/html; charset=utf-8"},
        {"/panel.js", ":/panel/panel.js", "text/javascript; charset=utf-8"},
        {"/panel.css", ":/panel/panel.css", "text/css; charset=utf-8"},
        {"/api/v1/openapi.json", ":/panel/openapi.json", "application/json"},
    };
    for (const Served& file : kFiles) {
        // The whole path has to equal a table entry; there is no prefix match and no directory
        // lookup.
        if (path != QLatin1String(file.path)) continue;
        QFile f(QLatin1String(file.resource));
        // A resource that cannot be opened leaves the loop and gets the same 404 as an unknown
        // path.
        if (!f.open(QIODevice::ReadOnly)) break;
        respond({200, f.readAll(), file.type});
        return;
    }
    respond(error(404, QStringLiteral("not found")));
}

void ServerApi::handle(const HttpRequest& request, const HttpAdapter::Respond& respond) {
    const QString method = QString::fromLatin1(request.method);
    // The API description lies under the API prefix but is a served file, so it is taken out here
    // before the path is split.
    if (!request.path.startsWith(QLatin1String("/api/v1/")) ||
        request.path == QLatin1String("/api/v1/openapi.json")) {
        if (method != QLatin1String("GET")) return respond(error(405, QStringLiteral("only GET here")));
        return serveFile(request.path, respond);
    }
    // The prefix "/api/v1/" is 8 characters long, so "/api/v1/matrices/a/routes/3" becomes
    // "matrices", "a", "routes", "3".
    const QStringList parts = request.path.mid(8).split(QLatin1Char('/'));
    if (parts.value(0) != QLatin1String("matrices")) return respond(error(404, QStringLiteral("not found")));
    // A trailing slash after "matrices" makes two parts, so the empty second one is looked up as
    // an id below instead of giving the list.
    if (parts.size() == 1) {
        if (method != QLatin1String("GET")) return respond(error(405, QStringLiteral("only GET here")));
        QJsonArray list;
        for (const Matrix& m : matrices_) list.append(matrixJson(m));
        return respond({200, json(list)});
    }
    const Matrix* m = find(parts[1]);
    if (!m) return respond(error(404, QStringLiteral("no matrix ") + parts[1]));
    handleMatrix(*m, method, parts.mid(2), request.body, respond);
}

// Replies once, by one of two ways: the callback when the operation was queued, or the 429 below
// when submit refused it. This relies on submit not calling the callback for an operation it did
// not queue. `answer` is called only after Done, so it can build its reply from what the session
// holds by then.
void ServerApi::run(const Matrix& m, const Operation& operation, const std::function<QByteArray()>& answer,
                    const HttpAdapter::Respond& respond) {
    // `respond` and `answer` are copied, as the callback may run long after this call has
    // returned.
    const bool queued = m.session->submit(operation, [respond, answer](const OperationResult& result) {
        switch (result.code) {
            case Code::Done:
                return respond({200, answer()});
            // The page's own detail text is not passed on; the client gets a fixed word for each
            // code.
            case Code::Refused:
                return respond(error(409, QStringLiteral("refused")));
            case Code::Standby:
                return respond(error(409, QStringLiteral("standby")));
            case Code::TimedOut:
                return respond(error(504, QStringLiteral("time-out")));
            case Code::NoLink:
                return respond(error(503, QString::fromLatin1(kLinkNotOpen)));
            case Code::QueueFull:
                return respond(error(429, QStringLiteral("the matrix's queue is full")));
        }
    });
    if (!queued) respond(error(429, QStringLiteral("the matrix's queue is full")));
}

// Chooses by the first segment after the id. The body of a PUT or POST is parsed before that, so a
// malformed body gives 400 even on a path that would otherwise give 404.
void ServerApi::handleMatrix(const Matrix& m, const QString& method, const QStringList& rest,
                             const QByteArray& body, const HttpAdapter::Respond& respond) {
    const bool get = method == QLatin1String("GET");
    const bool put = method == QLatin1String("PUT");
    const bool post = method == QLatin1String("POST");
    const QString what = rest.value(0);
    const MatrixNames& names = m.session->names();
    QJsonObject in;
    if (put || post) {
        QJsonParseError parseError{};
        // An empty body counts as {}, which lets a refresh or a preset be posted without one;
        // parsed as it is, it would be a JSON error.
        const QJsonDocument document =
            QJsonDocument::fromJson(body.isEmpty() ? QByteArray("{}") : body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            return respond(error(400, QStringLiteral("the body is not a JSON object")));
        in = document.object();
    }
    const auto wrongMethod = [&] { respond(error(405, QStringLiteral("not with ") + method)); };

    // "/matrices/a/" leaves one empty segment and is answered like "/matrices/a".
    if (rest.isEmpty() || (rest.size() == 1 && what.isEmpty())) {
        if (!get) return wrongMethod();
        return respond({200, json(matrixJson(m))});
    }
    if (what == QLatin1String("routes")) {
        if (rest.size() == 1) {
            if (!get) return wrongMethod();
            QJsonArray list;
            for (int k = 1; k <= 8; ++k) list.append(routeJson(m, k));
            return respond({200, json(list)});
        }
        // This is tested before the segment is read as an output, so an output named "refresh" can
        // be reached here by its letter or number but not by its name.
        if (rest.size() == 2 && rest[1] == QLatin1String("refresh")) {
            if (!post) return wrongMethod();
            // The answer is built after the operation ends, so it keeps a pointer to the caller's
            // entry, which must stay in place until then.
            const Matrix* mp = &m;
            return run(
                m, {.kind = Operation::Kind::Refresh},
                [this, mp] {
                    QJsonArray list;
                    for (int k = 1; k <= 8; ++k) list.append(routeJson(*mp, k));
                    return json(list);
                },
                respond);
        }
        if (rest.size() != 2) return respond(error(404, QStringLiteral("not found")));
        // An unknown output is part of the path and gives 404, while a bad input is part of the
        // body and gives 400. The output is checked before the method, so a wrong output gives 404
        // whatever the method.
        const auto output = portOf(names, false, QJsonValue(rest[1]));
        if (const auto* why = std::get_if<std::string>(&output)) return respond(error(404, q(*why)));
        if (!put) return wrongMethod();
        const auto input = portOf(names, true, in.value(QStringLiteral("input")));
        if (const auto* why = std::get_if<std::string>(&input)) return respond(error(400, q(*why)));
        const int k = std::get<int>(output);
        const Matrix* mp = &m;
        return run(
            m, {.kind = Operation::Kind::Route, .output = k, .input = std::get<int>(input)},
            [this, mp, k] { return json(routeJson(*mp, k)); }, respond);
    }
    // Answered from what the session last read, without queueing anything. The beep and IR keys
    // are left out while their state is unknown, so a client can tell that from off.
    if (what == QLatin1String("status") && rest.size() == 1) {
        if (!get) return wrongMethod();
        QJsonObject o = matrixJson(m);
        if (m.session->beepKnown()) o.insert(QStringLiteral("beep"), m.session->beep());
        if (m.session->irKnown()) o.insert(QStringLiteral("ir"), m.session->ir());
        QJsonArray ports;
        for (int line = 0; line < 16; ++line) {
            const int port = line % 8 + 1;
            const bool input = line < 8;
            QJsonObject p{{QStringLiteral("port"),
                           input ? QStringLiteral("IN%1").arg(port) : QStringLiteral("OUT ") + letter(port)},
                          {QStringLiteral("connected"), m.session->portConnected(line)}};
            addName(p, "name", input ? names.input(port) : names.output(port));
            ports.append(p);
        }
        o.insert(QStringLiteral("ports"), ports);
        return respond({200, json(o)});
    }
    if ((what == QLatin1String("beep") || what == QLatin1String("ir")) && rest.size() == 1) {
        if (!put) return wrongMethod();
        // A missing or non-boolean "on" is refused here, because toBool would turn it into false
        // and switch the setting off.
        if (!in.value(QStringLiteral("on")).isBool())
            return respond(error(400, QStringLiteral("give {\"on\":true} or {\"on\":false}")));
        const bool on = in.value(QStringLiteral("on")).toBool();
        const bool beep = what == QLatin1String("beep");
        return run(
            m, {.kind = beep ? Operation::Kind::Beep : Operation::Kind::Ir, .on = on},
            [what, on] {
                return json(QJsonObject{{what, on}});
            },
            respond);
    }
    if (what == QLatin1String("edid")) {
        const Matrix* mp = &m;
        // `only` is an input from 1 to 8, or 0 for the whole list. A single input still comes back
        // as a list, with one element. The lambda is copied into the later answer, so it holds the
        // entry's pointer instead of a reference to a local.
        const auto edidList = [this, mp](int only) {
            QJsonArray list;
            for (int n = 1; n <= 8; ++n) {
                if (only && n != only) continue;
                // null until the matrix has reported it.
                const QJsonValue edid = mp->session->edidKnown(n) ? QJsonValue(q(mp->session->edidLabel(n)))
                                                                  : QJsonValue(QJsonValue::Null);
                QJsonObject o{{QStringLiteral("input"), n}, {QStringLiteral("edid"), edid}};
                addName(o, "name", mp->session->names().input(n));
                list.append(o);
            }
            return json(list);
        };
        if (rest.size() == 1) {
            if (!get) return wrongMethod();
            return respond({200, edidList(0)});
        }
        if (rest.size() != 2) return respond(error(404, QStringLiteral("not found")));
        const std::string word = rest[1].toStdString();
        const auto index = cli::parseEdidTarget(word);
        // The parsed target is an index from 0, while namedPort works with ports from 1, hence the
        // added one.
        const auto target =
            cli::namedPort(names, true, word, index ? std::optional<int>(*index + 1) : std::nullopt,
                           "1 to 8 (or IN1 to IN8) or all");
        int targetIndex = 0;
        // The index for all inputs is tested before the namedPort result is used, because with one
        // added it is no port from 1 to 8. Otherwise the port goes back to an index, so port 3
        // becomes 2.
        if (index && *index == edid::kAllInputs) {
            targetIndex = edid::kAllInputs;
        } else if (const auto* why = std::get_if<std::string>(&target)) {
            return respond(error(404, q(*why)));
        } else {
            targetIndex = std::get<int>(target) - 1;
        }
        if (!put) return wrongMethod();
        // Turns the index back into the port edidList expects, with 0 listing the eight inputs
        // after a change to all of them.
        const int only = targetIndex == edid::kAllInputs ? 0 : targetIndex + 1;
        Operation op{.kind = Operation::Kind::EdidSet, .input = targetIndex};
        // The keys are tried in this order and the first that applies wins: with "default" true,
        // the other two are ignored. A "default" that is false or not a boolean falls through to
        // them.
        if (in.value(QStringLiteral("default")).toBool()) {
            op.mode = edid::kDefaultEdidMode;
        } else if (in.contains(QStringLiteral("copyFrom"))) {
            // The source is an output, counted from 0 in the operation, so "copyFrom": 3 gives
            // source 2.
            const auto source = portOf(names, false, in.value(QStringLiteral("copyFrom")));
            if (const auto* why = std::get_if<std::string>(&source)) return respond(error(400, q(*why)));
            op.kind = Operation::Kind::EdidCopy;
            op.source = std::get<int>(source) - 1;
        } else if (in.contains(QStringLiteral("edid"))) {
            const QJsonValue v = in.value(QStringLiteral("edid"));
            std::optional<int> mode;
            // Numbers count from 1 and modes from 0, so 1 gives mode 0. The highest number allowed
            // gives the mode just before the default, so a number cannot select the default
            // itself. A fraction such as 2.5 fails the last test, since toInt gives 0 for it.
            if (v.isDouble() && v.toDouble() >= 1 && v.toDouble() <= edid::kDefaultEdidMode &&
                v.toDouble() == v.toInt())
                mode = v.toInt() - 1;
            else if (v.isString())
                mode = cli::parseEdidMode(v.toString().toStdString());
            // One message serves a number out of range, an unknown name and a value of another
            // type.
            if (!mode) return respond(error(400, QStringLiteral("no built-in EDID of that code or name")));
            op.mode = *mode;
        } else {
            return respond(error(400, QStringLiteral("give edid, copyFrom or default")));
        }
        return run(
            m, op, [edidList, only] { return edidList(only); }, respond);
    }
    if ((what == QLatin1String("backup") || what == QLatin1String("compare") ||
         what == QLatin1String("restore")) &&
        rest.size() == 1)
        return handleBackup(m, what, get, post, body, in, respond);
    if (what == QLatin1String("presets")) {
        // An empty cell is held as 0 and sent as null, in its place, so the position in the list
        // still tells the output.
        const auto presetJson = [&m](int row) {
            QJsonArray inputs;
            for (int input : m.session->presetInputs(row))
                inputs.append(input == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(input));
            return QJsonObject{{QStringLiteral("preset"), row},
                               {QStringLiteral("name"), q(m.session->presetName(row))},
                               {QStringLiteral("inputs"), inputs}};
        };
        if (rest.size() == 1) {
            if (!get) return wrongMethod();
            QJsonArray list;
            for (int row = 1; row <= 8; ++row) list.append(presetJson(row));
            return respond({200, json(list)});
        }
        bool ok = false;
        const int row = rest.value(1).toInt(&ok);
        // The text has to be the plain form of the number: "03" parses as 3 but is refused because
        // it differs from "3".
        if (!ok || row < 1 || row > 8 || rest.value(1) != QString::number(row))
            return respond(error(404, QStringLiteral("the presets are 1 to 8")));
        if (rest.size() != 3 || rest[2] != QLatin1String("apply"))
            return respond(error(404, QStringLiteral("not found")));
        if (!post) return wrongMethod();
        // A preset with an empty cell is refused before it is queued, so no part of it is applied.
        for (int input : m.session->presetInputs(row))
            if (input == 0)
                return respond(error(400, QStringLiteral("preset %1 has an empty cell").arg(row)));
        const Matrix* mp = &m;
        return run(
            m, {.kind = Operation::Kind::Preset, .preset = row},
            [this, mp] {
                QJsonArray list;
                for (int k = 1; k <= 8; ++k) list.append(routeJson(*mp, k));
                return json(list);
            },
            respond);
    }
    // Known words followed by segments they do not take, such as "status/x", end here as well.
    respond(error(404, QStringLiteral("not found")));
}

// Backup and compare both queue a Backup operation and differ in what they make of its read;
// restore queues its own kind. The engine keeps just its last run, so each answer takes its data
// from it as the operation ends and not later.
void ServerApi::handleBackup(const Matrix& m, const QString& what, bool get, bool post, const QByteArray& body,
                             const QJsonObject& in, const HttpAdapter::Respond& respond) {
    MatrixSession* session = m.session;
    if (what == QLatin1String("backup")) {
        if (!get) return respond(error(405, QStringLiteral("only GET here")));
        return run(
            m, {.kind = Operation::Kind::Backup},
            [session] { return QByteArray::fromStdString(backup::writeBackup(*session->backupRun().read())); },
            respond);
    }
    if (!post) return respond(error(405, QStringLiteral("only POST here")));
    // The document is checked whole before anything is queued: a refused one sends nothing.
    std::string text;
    bool withNetwork = false;
    // For a comparison the body is the backup document itself. A restore wraps it as "backup", to
    // leave room for "withNetwork" beside it.
    if (what == QLatin1String("compare")) {
        text = body.toStdString();
    } else {
        const QJsonValue document = in.value(QStringLiteral("backup"));
        if (!document.isObject())
            return respond(error(400, QStringLiteral("backup: give the backup document as an object")));
        const QJsonValue network = in.value(QStringLiteral("withNetwork"));
        // Leaving "withNetwork" out means false, but a value that is not a boolean is refused
        // rather than read as false.
        if (!network.isUndefined() && !network.isBool())
            return respond(error(400, QStringLiteral("withNetwork: give true or false")));
        withNetwork = network.toBool();
        // The inner object is written out as text again so that both forms pass through the same
        // readBackup check.
        text = QJsonDocument(document.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }
    auto read = backup::readBackup(text);
    if (const auto* why = std::get_if<std::string>(&read)) {
        // The prefix places the message under the key that holds the document in a restore's body.
        const QString where = what == QLatin1String("restore") ? QStringLiteral("backup.") : QString();
        return respond(error(400, where + q(*why)));
    }
    // The document is shared because it must outlast this call: the answer keeps it, and a
    // restore's operation does too. It is const, so both see the same content.
    auto file = std::make_shared<const backup::MatrixBackup>(std::get<backup::MatrixBackup>(std::move(read)));
    if (what == QLatin1String("compare")) {
        return run(
            m, {.kind = Operation::Kind::Backup},
            [session, file] {
                // The engine's read is compared with the client's document, and an empty list of
                // differences is what "matches" reports.
                const auto found = backup::differences(*session->backupRun().read(), *file);
                return json(QJsonObject{{QStringLiteral("matches"), found.empty()},
                                        {QStringLiteral("differences"), differencesJson(found)}});
            },
            respond);
    }
    return run(
        m, {.kind = Operation::Kind::Restore, .backup = file, .withNetwork = withNetwork},
        [session, file, withNetwork] {
            const backup::BackupEngine& engine = session->backupRun();
            QJsonArray steps;
            for (const backup::BackupEngine::Progress& p : engine.progress())
                steps.append(QJsonObject{{QStringLiteral("step"), q(p.text)}, {QStringLiteral("failed"), p.failed}});
            // These are the differences between the engine's read and the document once the
            // restore has ended.
            auto left = backup::differences(*engine.read(), *file);
            // Network settings the client did not ask to restore are dropped, so that they do not
            // turn "matches" to false.
            if (!withNetwork)
                std::erase_if(left, [](const backup::Difference& d) {
                    return d.field == backup::Difference::Field::Network;
                });
            // A subset of the remaining differences, for names and presets. With a route and an
            // input name left over, "remaining" holds both, "notWritten" holds the name, and
            // "matches" is false; a leftover name alone also makes it false.
            std::vector<backup::Difference> notWritten;
            for (const backup::Difference& d : left)
                if (!writtenByRestore(d)) notWritten.push_back(d);
            return json(QJsonObject{{QStringLiteral("applied"), differencesJson(engine.applied())},
                                    {QStringLiteral("steps"), steps},
                                    {QStringLiteral("matches"), left.empty()},
                                    {QStringLiteral("remaining"), differencesJson(left)},
                                    {QStringLiteral("notWritten"), differencesJson(notWritten)}});
        },
        respond);
}

// Route and Status events read the session, so their id must be one of matrices_; the other types
// use just the id and the event.
QByteArray ServerApi::eventJson(const std::string& matrixId, const MatrixEvent& event) const {
    const Matrix* m = find(q(matrixId));
    QJsonObject o{{QStringLiteral("matrix"), q(matrixId)}};
    switch (event.type) {
        case MatrixEvent::Type::Route:
            // The route is read from the session, not from the event's value, so it carries names
            // and the stale mark as in the routes reply. The assignment replaces the whole object,
            // which is why "matrix" is inserted again.
            o = routeJson(*m, event.port);
            o.insert(QStringLiteral("matrix"), q(matrixId));
            o.insert(QStringLiteral("type"), QStringLiteral("route"));
            break;
        case MatrixEvent::Type::Link:
            o.insert(QStringLiteral("type"), QStringLiteral("link"));
            o.insert(QStringLiteral("connected"), event.on);
            break;
        case MatrixEvent::Type::Standby:
            o.insert(QStringLiteral("type"), QStringLiteral("standby"));
            break;
        case MatrixEvent::Type::Status:
            o.insert(QStringLiteral("type"), QStringLiteral("status"));
            // The event carries neither text, so both are taken from the session at the time of
            // sending.
            o.insert(QStringLiteral("device"), q(m->session->device()));
            o.insert(QStringLiteral("version"), q(m->session->version()));
            break;
        case MatrixEvent::Type::Beep:
        case MatrixEvent::Type::Ir:
            o.insert(QStringLiteral("type"),
                     event.type == MatrixEvent::Type::Beep ? QStringLiteral("beep") : QStringLiteral("ir"));
            o.insert(QStringLiteral("on"), event.on);
            break;
        case MatrixEvent::Type::Edid:
            o.insert(QStringLiteral("type"), QStringLiteral("edid"));
            o.insert(QStringLiteral("input"), event.port);
            // The EDID text comes from the event itself, unlike the route above.
            o.insert(QStringLiteral("edid"), q(event.text));
            break;
    }
    return json(o);
}

}  // namespace tessaroute::server
