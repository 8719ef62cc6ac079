<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BRSAppWindow</name>
    <message>
        <source>Allowed Application</source>
        <translation>Erlaubte Anwendung</translation>
    </message>
    <message>
        <source>Decision</source>
        <translation>Entscheidung</translation>
    </message>
    <message>
        <source>Application icon</source>
        <translation>Symbol der Anwendung</translation>
    </message>
    <message>
        <source>Application name</source>
        <translation>Name der Anwendung</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>Application path</source>
        <translation>Pfad der Anwendung</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Benutzer:</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Accessed IP:</source>
        <translation>Angesprochene IP:</translation>
    </message>
    <message>
        <source>Accessed IP</source>
        <translation>Angesprochene IP</translation>
    </message>
    <message>
        <source>Remote address</source>
        <translation>Entfernte Adresse</translation>
    </message>
    <message>
        <source>Accessed Host:</source>
        <translation>Angesprochener Host:</translation>
    </message>
    <message>
        <source>Accessed Host</source>
        <translation>Angesprochener Host</translation>
    </message>
    <message>
        <source>Remote host name</source>
        <translation>Name des entfernten Hosts</translation>
    </message>
    <message>
        <source>Deny Application</source>
        <translation>Anwendung verweigern</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BRSAskWindow</name>
    <message>
        <source>Connection Request</source>
        <translation>Verbindungsanfrage</translation>
    </message>
    <message>
        <source>A connection is asking to come in. Allow it?</source>
        <translation>Eine eingehende Verbindung bittet um Zugang. Erlauben?</translation>
    </message>
    <message>
        <source>Source IP:</source>
        <translation>Quell-IP:</translation>
    </message>
    <message>
        <source>Source IP</source>
        <translation>Quell-IP</translation>
    </message>
    <message>
        <source>Source address</source>
        <translation>Quelladresse</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Source host name</source>
        <translation>Name des Quellhosts</translation>
    </message>
    <message>
        <source>Source Port:</source>
        <translation>Quellport:</translation>
    </message>
    <message>
        <source>Source Port</source>
        <translation>Quellport</translation>
    </message>
    <message>
        <source>Source port</source>
        <translation>Quellport</translation>
    </message>
    <message>
        <source>Dest. IP:</source>
        <translation>Ziel-IP:</translation>
    </message>
    <message>
        <source>Dest. IP</source>
        <translation>Ziel-IP</translation>
    </message>
    <message>
        <source>Destination address</source>
        <translation>Zieladresse</translation>
    </message>
    <message>
        <source>Dest. Port:</source>
        <translation>Zielport:</translation>
    </message>
    <message>
        <source>Dest. Port</source>
        <translation>Zielport</translation>
    </message>
    <message>
        <source>Destination port</source>
        <translation>Zielport</translation>
    </message>
    <message>
        <source>Protocol:</source>
        <translation>Protokoll:</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Network device</source>
        <translation>Netzwerkgerät</translation>
    </message>
    <message>
        <source>Until a date:</source>
        <translation>Bis zu einem Datum:</translation>
    </message>
    <message>
        <source>Until a date</source>
        <translation>Bis zu einem Datum</translation>
    </message>
    <message>
        <source>Action until the date</source>
        <translation>Aktion bis zum Datum</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>Erlauben</translation>
    </message>
    <message>
        <source>Deny</source>
        <translation>Verweigern</translation>
    </message>
    <message>
        <source>Until...</source>
        <translation>Bis …</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
</context>
<context>
    <name>BRSExpireSheet</name>
    <message>
        <source>Rule Expiry</source>
        <translation>Ablauf der Regel</translation>
    </message>
    <message>
        <source>Choose the date and time the rule ends.</source>
        <translation>Wählen Sie Datum und Uhrzeit, zu denen die Regel endet.</translation>
    </message>
    <message>
        <source>Expiry date</source>
        <translation>Ablaufdatum</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Festlegen</translation>
    </message>
</context>
<context>
    <name>BRSFloodWindow</name>
    <message>
        <source>Flood Detected</source>
        <translation>Flutangriff erkannt</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>About the attack</source>
        <translation>Über den Angriff</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Art:</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Attack type</source>
        <translation>Art des Angriffs</translation>
    </message>
    <message>
        <source>Source IP:</source>
        <translation>Quell-IP:</translation>
    </message>
    <message>
        <source>Source IP</source>
        <translation>Quell-IP</translation>
    </message>
    <message>
        <source>Attacker address</source>
        <translation>Adresse des Angreifers</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Attacker host name</source>
        <translation>Hostname des Angreifers</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Network device</source>
        <translation>Netzwerkgerät</translation>
    </message>
    <message>
        <source>Ignore for minutes:</source>
        <translation>Minuten ignorieren:</translation>
    </message>
    <message>
        <source>Ignore for minutes</source>
        <translation>Minuten ignorieren</translation>
    </message>
    <message>
        <source>Minutes to ignore</source>
        <translation>Zu ignorierende Minuten</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>Ignore For Time</source>
        <translation>Zeitweise ignorieren</translation>
    </message>
    <message>
        <source>Always Ignore</source>
        <translation>Immer ignorieren</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BRSNoticeWindow</name>
    <message>
        <source>Connection Denied</source>
        <translation>Verbindung verweigert</translation>
    </message>
    <message>
        <source>Decision</source>
        <translation>Entscheidung</translation>
    </message>
    <message>
        <source>Source IP:</source>
        <translation>Quell-IP:</translation>
    </message>
    <message>
        <source>Source IP</source>
        <translation>Quell-IP</translation>
    </message>
    <message>
        <source>Source address</source>
        <translation>Quelladresse</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Source host name</source>
        <translation>Name des Quellhosts</translation>
    </message>
    <message>
        <source>Source Port:</source>
        <translation>Quellport:</translation>
    </message>
    <message>
        <source>Source Port</source>
        <translation>Quellport</translation>
    </message>
    <message>
        <source>Source port</source>
        <translation>Quellport</translation>
    </message>
    <message>
        <source>Dest. IP:</source>
        <translation>Ziel-IP:</translation>
    </message>
    <message>
        <source>Dest. IP</source>
        <translation>Ziel-IP</translation>
    </message>
    <message>
        <source>Destination address</source>
        <translation>Zieladresse</translation>
    </message>
    <message>
        <source>Dest. Port:</source>
        <translation>Zielport:</translation>
    </message>
    <message>
        <source>Dest. Port</source>
        <translation>Zielport</translation>
    </message>
    <message>
        <source>Destination port</source>
        <translation>Zielport</translation>
    </message>
    <message>
        <source>Protocol:</source>
        <translation>Protokoll:</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Network device</source>
        <translation>Netzwerkgerät</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BRSRuleExpiredWindow</name>
    <message>
        <source>Rule Expired</source>
        <translation>Regel abgelaufen</translation>
    </message>
    <message>
        <source>A rule has expired and was removed.</source>
        <translation>Eine Regel ist abgelaufen und wurde entfernt.</translation>
    </message>
    <message>
        <source>Action:</source>
        <translation>Aktion:</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Rule action</source>
        <translation>Aktion der Regel</translation>
    </message>
    <message>
        <source>Source IP:</source>
        <translation>Quell-IP:</translation>
    </message>
    <message>
        <source>Source IP</source>
        <translation>Quell-IP</translation>
    </message>
    <message>
        <source>Source address</source>
        <translation>Quelladresse</translation>
    </message>
    <message>
        <source>Source Port:</source>
        <translation>Quellport:</translation>
    </message>
    <message>
        <source>Source Port</source>
        <translation>Quellport</translation>
    </message>
    <message>
        <source>Source port</source>
        <translation>Quellport</translation>
    </message>
    <message>
        <source>Dest. IP:</source>
        <translation>Ziel-IP:</translation>
    </message>
    <message>
        <source>Dest. IP</source>
        <translation>Ziel-IP</translation>
    </message>
    <message>
        <source>Destination address</source>
        <translation>Zieladresse</translation>
    </message>
    <message>
        <source>Dest. Port:</source>
        <translation>Zielport:</translation>
    </message>
    <message>
        <source>Dest. Port</source>
        <translation>Zielport</translation>
    </message>
    <message>
        <source>Destination port</source>
        <translation>Zielport</translation>
    </message>
    <message>
        <source>Protocol:</source>
        <translation>Protokoll:</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Network device</source>
        <translation>Netzwerkgerät</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>HVCalendarView</name>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Vorheriger Monat</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Nächster Monat</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Stunde</translation>
    </message>
    <message>
        <source>:</source>
        <translation>:</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>AM</source>
        <translation>AM</translation>
    </message>
    <message>
        <source>PM</source>
        <translation>PM</translation>
    </message>
</context>
<context>
    <name>Localizable</name>
    <message>
        <source>No day</source>
        <translation>Kein Tag</translation>
    </message>
    <message>
        <source>Rule expired</source>
        <translation>Regel abgelaufen</translation>
    </message>
    <message>
        <source>The expiration date entered has already passed.  Therefore, the rule has expired</source>
        <translation>Das eingegebene Ablaufdatum ist bereits verstrichen. Die Regel ist daher abgelaufen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cannot add rule.</source>
        <translation>Regel kann nicht hinzugefügt werden.</translation>
    </message>
    <message>
        <source>The executed path was not the application&apos;s full path.  Please use the Brisel X preferences pane to add the application rule.</source>
        <translation>Der ausgeführte Pfad war nicht der vollständige Pfad der Anwendung. Bitte fügen Sie die Anwendungsregel in den Einstellungen von Brisel X hinzu.</translation>
    </message>
    <message>
        <source>Looking...</source>
        <translation>Wird gesucht …</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Allowed Application</source>
        <translation>Erlaubte Anwendung</translation>
    </message>
    <message>
        <source>Denied Application</source>
        <translation>Verweigerte Anwendung</translation>
    </message>
    <message>
        <source>Deny Application</source>
        <translation>Anwendung verweigern</translation>
    </message>
    <message>
        <source>Allow Application</source>
        <translation>Anwendung erlauben</translation>
    </message>
    <message>
        <source>Accessed IP:</source>
        <translation>Angesprochene IP:</translation>
    </message>
    <message>
        <source>Accessed by IP:</source>
        <translation>Zugriff von IP:</translation>
    </message>
    <message>
        <source>Accessed Host:</source>
        <translation>Angesprochener Host:</translation>
    </message>
    <message>
        <source>Accessed by Host:</source>
        <translation>Zugriff von Host:</translation>
    </message>
    <message>
        <source>all</source>
        <translation>alle</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Art:</translation>
    </message>
    <message>
        <source>Source Port:</source>
        <translation>Quellport:</translation>
    </message>
    <message>
        <source>Dest. Port:</source>
        <translation>Zielport:</translation>
    </message>
    <message>
        <source>Looking</source>
        <translation>Wird gesucht</translation>
    </message>
    <message>
        <source>Added from ask alert</source>
        <translation>Aus der Nachfrage hinzugefügt</translation>
    </message>
    <message>
        <source>Port Scan Detected</source>
        <translation>Portscan erkannt</translation>
    </message>
    <message>
        <source>Flood Detected</source>
        <translation>Flutangriff erkannt</translation>
    </message>
    <message>
        <source>SYN</source>
        <translation>SYN</translation>
    </message>
    <message>
        <source>Brisel X has detected that this machine is being attacked with a SYN flood.</source>
        <translation>Brisel X hat erkannt, dass dieser Computer mit einer SYN-Flut angegriffen wird.</translation>
    </message>
    <message>
        <source>Ping</source>
        <translation>Ping</translation>
    </message>
    <message>
        <source>Brisel X has detected that this machine is being attacked with a ping flood.</source>
        <translation>Brisel X hat erkannt, dass dieser Computer mit einer Ping-Flut angegriffen wird.</translation>
    </message>
    <message>
        <source>Port Scan</source>
        <translation>Portscan</translation>
    </message>
    <message>
        <source>Brisel X has detected that a port scan of this machine is in progress.</source>
        <translation>Brisel X hat erkannt, dass gerade ein Portscan dieses Computers läuft.</translation>
    </message>
    <message>
        <source>Connection Allowed</source>
        <translation>Verbindung erlaubt</translation>
    </message>
    <message>
        <source>Connection Denied</source>
        <translation>Verbindung verweigert</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>any</source>
        <translation>alle</translation>
    </message>
    <message>
        <source>Ask</source>
        <translation>Fragen</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>Erlauben</translation>
    </message>
    <message>
        <source>Deny</source>
        <translation>Verweigern</translation>
    </message>
    <message>
        <source>January</source>
        <translation>Januar</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Februar</translation>
    </message>
    <message>
        <source>March</source>
        <translation>März</translation>
    </message>
    <message>
        <source>April</source>
        <translation>April</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Mai</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Juni</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Juli</translation>
    </message>
    <message>
        <source>August</source>
        <translation>August</translation>
    </message>
    <message>
        <source>September</source>
        <translation>September</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Oktober</translation>
    </message>
    <message>
        <source>November</source>
        <translation>November</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Dezember</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
</context>
</TS>
