/*
 * Decides whether a request may reach the pad page or open its WebSocket, by its Host, Origin and
 * token. Each of the three checks returns an empty string to let the request pass, or the reason
 * it is refused, worded for a reader. The object is filled once, by the constructor or by
 * forThisMachine, and the checks only read it, so they can be called in any order. Host and Origin
 * share the name list and the address parsing, but treat addresses differently: a Host may be any
 * IP address, while an Origin's address must be this machine's or the one the request itself
 * names.
 */
#include "PageAccess.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QUrl>

namespace {

// Stored names and names being checked both go through here, so a plain comparison is enough:
// "Studio.Local." becomes "studio.local". One trailing dot is dropped, no more.
QString normalisedName(QString name)
{
    name = name.trimmed().toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

// The host part of a Host field: "name", "name:port", "[v6]" or "[v6]:port".
// Null when it is not of that form.
QString hostOfField(const QString& field)
{
    if (field.startsWith(QLatin1Char('['))) {
        const int close = field.indexOf(QLatin1Char(']'));
        if (close < 0)
            return QString();
        const QString rest = field.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return QString();
        // For "[::1]:8080" close is 4, so the three characters "::1" are taken, without the
        // brackets that an address parser would not accept.
        return field.mid(1, close - 1);
    }
    const int colon = field.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return field;
    // A second colon means an IPv6 address without brackets, where the port could not be told from
    // the address.
    if (field.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return QString();
    return field.left(colon);
}

// The caller's address is written only when the text parses; otherwise it keeps its value.
bool isAddress(const QString& host, QHostAddress* address = nullptr)
{
    QHostAddress parsed;
    if (!parsed.setAddress(host))
        return false;
    if (address)
        *address = parsed;
    return true;
}

bool sameAddress(const QHostAddress& a, const QHostAddress& b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

QHostAddress plainAddress(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

PageAccess::PageAccess(int pagePort, const QStringList& names, const QList<QHostAddress>& ownAddresses,
                       const QString& token)
    : pagePort_(pagePort)
    , ownAddresses_(ownAddresses)
    , token_(token)
{
    for (const QString& name : names) {
        const QString normal = normalisedName(name);
        if (!normal.isEmpty() && !names_.contains(normal))
            names_.append(normal);
    }
}

PageAccess PageAccess::forThisMachine(int pagePort, const QStringList& extraNames, const QString& token)
{
    QStringList names{QStringLiteral("localhost")};
    const QString host = normalisedName(QHostInfo::localHostName());
    if (!host.isEmpty()) {
        // The short name and its mDNS form; a machine whose name is already
        // qualified is reached by its first label too.
        const QString shortName = host.section(QLatin1Char('.'), 0, 0);
        // For a host "studio.lan" this adds "studio.lan", "studio" and "studio.local"; repeats are
        // dropped by the constructor.
        names << host << shortName << shortName + QStringLiteral(".local");
        const QString domain = normalisedName(QHostInfo::localDomainName());
        if (!domain.isEmpty())
            names << shortName + QLatin1Char('.') + domain;
    }
    names << extraNames;
    // The addresses are a snapshot taken now; one that comes up later is covered by the fallback
    // in originHostAllowed.
    return PageAccess(pagePort, names, QNetworkInterface::allAddresses(), token);
}

QString PageAccess::newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    // Padding each word to 8 digits keeps the length at 32: 0x1f gives "0000001f".
    for (quint32 word : words)
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return token;
}

bool PageAccess::nameAllowed(const QString& name) const
{
    return names_.contains(normalisedName(name));
}

QString PageAccess::hostProblem(const QString& field) const
{
    if (field.isEmpty())
        return QStringLiteral("the request names no host");
    const QString host = hostOfField(field.trimmed());
    // Also catches a field with nothing before the port, such as ":8080".
    if (host.isEmpty())
        return QStringLiteral("the Host field is not a host name");
    // An address cannot be pointed elsewhere by a name server.
    if (isAddress(host) || nameAllowed(host))
        return QString();
    return QStringLiteral("host name '%1' is not one this machine is reached by (add it to [Server] webhosts)")
        .arg(host.left(80));
}

bool PageAccess::originHostAllowed(const QString& host, const QString& requestHost) const
{
    QHostAddress address;
    if (isAddress(host, &address)) {
        for (const QHostAddress& own : ownAddresses_)
            if (sameAddress(own, address))
                return true;
        // The page came from the address the socket went to, and the page's
        // port there is ours.
        QHostAddress requested;
        return isAddress(hostOfField(requestHost.trimmed()), &requested) && sameAddress(requested, address);
    }
    return nameAllowed(host);
}

QString PageAccess::originProblem(const QString& origin, bool present, const QString& host) const
{
    if (!present)
        return QString();
    const QUrl url(origin, QUrl::StrictMode);
    const QString shown = origin.left(120);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() || !url.path().isEmpty() ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return QStringLiteral("origin '%1' is not the pad page").arg(shown);
    // A browser leaves the default port out of an Origin, so a missing one counts as 80.
    if (url.port(80) != pagePort_)
        return QStringLiteral("origin '%1' is not the pad page's port %2").arg(shown).arg(pagePort_);
    if (!originHostAllowed(url.host(), host))
        return QStringLiteral("origin '%1' is another site").arg(shown);
    return QString();
}

QString PageAccess::tokenProblem(const QString& presented, bool present) const
{
    if (!present)
        return QStringLiteral("no token (only the pad page served by this run may connect; reload it)");
    // The same time whatever the bytes, so the answer's timing tells nothing.
    const QByteArray a = presented.toLatin1();
    const QByteArray b = token_.toLatin1();
    // Starting from the lengths refuses a longer value that merely begins with the token, since
    // the loop covers only the token's own bytes.
    unsigned difference = static_cast<unsigned>(a.size() ^ b.size());
    for (int i = 0; i < b.size(); ++i)
        difference |= static_cast<unsigned char>(b.at(i)) ^ static_cast<unsigned char>(i < a.size() ? a.at(i) : 0);
    if (difference != 0)
        return QStringLiteral("wrong token (the page is from an earlier run of the server; reload it)");
    return QString();
}
