#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

bool isBlank(const QString& line)
{
    return line.trimmed().isEmpty();
}

bool isComment(const QString& trimmedLine)
{
    return trimmedLine.startsWith(QLatin1Char(';'));
}

// What the Windows functions return for the text after '='.
QString unquoted(const QString& raw)
{
    QString v = raw.trimmed();
    if (v.size() >= 2 && isQuote(v.front()) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// The text to put after '=' so that unquoted() gives `value` back.
QString quotedIfNeeded(const QString& value)
{
    if (value.isEmpty())
        return value;
    const bool blankEnds = value.front().isSpace() || value.back().isSpace();
    const bool quotedLook = value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
    if (blankEnds || quotedLook)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

bool hasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')) || s.contains(QChar(0));
}

bool validName(const QString& name)
{
    return !name.isEmpty() && name.trimmed() == name && !hasLineBreak(name);
}

QString sectionName(const QString& trimmedLine)
{
    const int close = trimmedLine.indexOf(QLatin1Char(']'));
    return (close < 0 ? trimmedLine.mid(1) : trimmedLine.mid(1, close - 1)).trimmed();
}

QString defaultEol()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

} // namespace

IniFile IniFile::fromBytes(const QByteArray& bytes)
{
    IniFile ini;
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) {
        ini.m_bom = true;
        data.remove(0, 3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError()) {
        QStringDecoder gb("GB18030");
        text = gb.decode(data);
        ini.m_gb18030 = true;
    }

    const int firstBreak = text.indexOf(QLatin1Char('\n'));
    ini.m_eol = firstBreak > 0 && text.at(firstBreak - 1) == QLatin1Char('\r') ? QStringLiteral("\r\n")
              : firstBreak >= 0                                                 ? QStringLiteral("\n")
                                                                                : defaultEol();
    if (text.isEmpty())
        return ini;
    ini.m_lines = text.split(QLatin1Char('\n'));
    ini.m_finalEol = text.endsWith(QLatin1Char('\n'));
    if (ini.m_finalEol)
        ini.m_lines.removeLast();
    for (QString& line : ini.m_lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return ini;
}

bool IniFile::load(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        *this = IniFile();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *this = IniFile();
        return false;
    }
    *this = fromBytes(file.readAll());
    return true;
}

QByteArray IniFile::toBytes() const
{
    const QString eol = m_eol.isEmpty() ? defaultEol() : m_eol;
    QString text = m_lines.join(eol);
    if (!m_lines.isEmpty() && m_finalEol)
        text += eol;
    QByteArray bytes = text.toUtf8();
    if (m_bom)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

bool IniFile::save(const QString& path, std::optional<QFileDevice::Permissions> permissions) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // A file that may be changed in a folder that may not (an installation
    // folder) is still written, in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Before the first byte: a password must never sit in a file others can read.
    if (permissions && !file.setPermissions(*permissions)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(toBytes()) < 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int IniFile::findSection(const QString& section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString t = m_lines.at(i).trimmed();
        if (t.startsWith(QLatin1Char('[')) && sectionName(t).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < m_lines.size() && !m_lines.at(i).trimmed().startsWith(QLatin1Char('[')))
        ++i;
    return i;
}

IniFile::Found IniFile::findKey(const QString& section, const QString& key) const
{
    Found found;
    const int start = findSection(section);
    if (start < 0)
        return found;
    const int end = sectionEnd(start);
    for (int i = start + 1; i < end; ++i) {
        const QString& line = m_lines.at(i);
        const QString t = line.trimmed();
        if (t.isEmpty() || isComment(t))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            found.line = i;
            found.keyText = name;
            found.rawValue = line.mid(eq + 1);
            return found;
        }
    }
    return found;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    return findKey(section, key).line >= 0;
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Found f = findKey(section, key);
    return f.line < 0 ? defaultValue : unquoted(f.rawValue);
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    if (!validName(section) || section.contains(QLatin1Char(']')) || !validName(key)
        || key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char(';'))
        || key.startsWith(QLatin1Char('[')) || hasLineBreak(value))
        return false;

    const Found f = findKey(section, key);
    if (f.line >= 0) {
        m_lines[f.line] = f.keyText + QLatin1Char('=') + quotedIfNeeded(value);
        return true;
    }

    const QString line = key + QLatin1Char('=') + quotedIfNeeded(value);
    const int start = findSection(section);
    if (start < 0) {
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(line);
        m_finalEol = true;
        return true;
    }
    // After the section's last line that is not blank, so that blank lines
    // before the next section stay where they are.
    int at = sectionEnd(start);
    while (at > start + 1 && isBlank(m_lines.at(at - 1)))
        --at;
    if (at == m_lines.size())
        m_finalEol = true;
    m_lines.insert(at, line);
    return true;
}

void IniFile::remove(const QString& section, const QString& key)
{
    const Found f = findKey(section, key);
    if (f.line >= 0)
        m_lines.removeAt(f.line);
}

QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue)
{
    IniFile ini;
    ini.load(path);
    return ini.value(section, key, defaultValue);
}

bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value)
{
    IniFile ini;
    if (!ini.load(path) || !ini.setValue(section, key, value))
        return false;
    return ini.save(path);
}
