<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BRSAddUserSheet</name>
    <message>
        <source>Add User</source>
        <translation>Benutzer hinzufügen</translation>
    </message>
    <message>
        <source>Add alert user</source>
        <translation>Benutzer für Hinweise hinzufügen</translation>
    </message>
    <message>
        <source>Send alerts to:</source>
        <translation>Hinweise senden an:</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
</context>
<context>
    <name>BRSAdvancedView</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Panels</source>
        <translation>Bereiche</translation>
    </message>
    <message>
        <source>Rules</source>
        <translation>Regeln</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Standards</translation>
    </message>
    <message>
        <source>Applications</source>
        <translation>Anwendungen</translation>
    </message>
    <message>
        <source>Alerts &amp;&amp; Users</source>
        <translation>Hinweise &amp;&amp; Benutzer</translation>
    </message>
    <message>
        <source>Alerts &amp; Users</source>
        <translation>Hinweise &amp; Benutzer</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>Protokolle</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Aktualisierungen</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>Jetzt prüfen</translation>
    </message>
    <message>
        <source>Check for updates now</source>
        <translation>Jetzt nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Result of the update check</source>
        <translation>Ergebnis der Suche nach Aktualisierungen</translation>
    </message>
    <message>
        <source>Check for updates when opened</source>
        <translation>Beim Öffnen nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Last update check</source>
        <translation>Letzte Suche nach Aktualisierungen</translation>
    </message>
    <message>
        <source>About Brisel X 2…</source>
        <translation>Über Brisel X 2 …</translation>
    </message>
    <message>
        <source>Generate Report</source>
        <translation>Bericht erstellen</translation>
    </message>
    <message>
        <source>Writes a summary of the configuration to the desktop</source>
        <translation>Schreibt eine Übersicht der Konfiguration auf den Schreibtisch</translation>
    </message>
    <message>
        <source>Support…</source>
        <translation>Unterstützung …</translation>
    </message>
    <message>
        <source>Uninstall…</source>
        <translation>Deinstallieren …</translation>
    </message>
</context>
<context>
    <name>BRSAlertsUsersPanel</name>
    <message>
        <source>Alerts and users</source>
        <translation>Hinweise und Benutzer</translation>
    </message>
    <message>
        <source>Users who receive alerts</source>
        <translation>Benutzer, die Hinweise erhalten</translation>
    </message>
    <message>
        <source>Alert users</source>
        <translation>Benutzer für Hinweise</translation>
    </message>
    <message>
        <source>Add…</source>
        <translation>Hinzufügen …</translation>
    </message>
    <message>
        <source>Add alert user</source>
        <translation>Benutzer für Hinweise hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove alert user</source>
        <translation>Benutzer für Hinweise entfernen</translation>
    </message>
    <message>
        <source>Unanswered alerts</source>
        <translation>Unbeantwortete Hinweise</translation>
    </message>
    <message>
        <source>Answer by itself after</source>
        <translation>Selbst antworten nach</translation>
    </message>
    <message>
        <source>Seconds before the answer</source>
        <translation>Sekunden bis zur Antwort</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>with</source>
        <translation>mit</translation>
    </message>
    <message>
        <source>Answer given by itself</source>
        <translation>Selbst gegebene Antwort</translation>
    </message>
    <message>
        <source>For you</source>
        <translation>Für Sie</translation>
    </message>
    <message>
        <source>Keep alert windows in front</source>
        <translation>Hinweisfenster im Vordergrund halten</translation>
    </message>
    <message>
        <source>Show the status item in the tray</source>
        <translation>Statussymbol im Systemabschnitt der Kontrollleiste anzeigen</translation>
    </message>
    <message>
        <source>Clear Ignore List</source>
        <translation>Ignorierliste leeren</translation>
    </message>
</context>
<context>
    <name>BRSAppDetailWindow</name>
    <message>
        <source>Event details</source>
        <translation>Details des Ereignisses</translation>
    </message>
    <message>
        <source>Application event details</source>
        <translation>Details des Anwendungsereignisses</translation>
    </message>
    <message>
        <source>Application icon</source>
        <translation>Symbol der Anwendung</translation>
    </message>
    <message>
        <source>Event:</source>
        <translation>Ereignis:</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Ereignis</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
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
        <source>Host name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>Create Rule…</source>
        <translation>Regel erstellen …</translation>
    </message>
    <message>
        <source>Create rule</source>
        <translation>Regel erstellen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BRSAppSheet</name>
    <message>
        <source>Application Rule</source>
        <translation>Anwendungsregel</translation>
    </message>
    <message>
        <source>Application rule</source>
        <translation>Anwendungsregel</translation>
    </message>
    <message>
        <source>Add Rule</source>
        <translation>Regel hinzufügen</translation>
    </message>
    <message>
        <source>Application:</source>
        <translation>Anwendung:</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Anwendung</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen …</translation>
    </message>
    <message>
        <source>Browse for an application</source>
        <translation>Nach einer Anwendung suchen</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Program path</source>
        <translation>Pfad des Programms</translation>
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
        <source>All users</source>
        <translation>Alle Benutzer</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adresse:</translation>
    </message>
    <message>
        <source>Remote address and mask</source>
        <translation>Entfernte Adresse und Maske</translation>
    </message>
    <message>
        <source>An address such as 10.0.0.0/8; empty means any address</source>
        <translation>Eine Adresse wie 10.0.0.0/8; leer bedeutet jede Adresse</translation>
    </message>
    <message>
        <source>Lookup...</source>
        <translation>Nachschlagen …</translation>
    </message>
    <message>
        <source>Look up a host name for the address</source>
        <translation>Hostnamen für die Adresse nachschlagen</translation>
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
        <source>Allow</source>
        <translation>Erlauben</translation>
    </message>
    <message>
        <source>Deny</source>
        <translation>Verweigern</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokollieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
</context>
<context>
    <name>BRSApplicationsPanel</name>
    <message>
        <source>Application rules</source>
        <translation>Anwendungsregeln</translation>
    </message>
    <message>
        <source>Application Rules</source>
        <translation>Anwendungsregeln</translation>
    </message>
    <message>
        <source>Applications and their rules</source>
        <translation>Anwendungen und ihre Regeln</translation>
    </message>
    <message>
        <source>Drop applications here to allow them. Hold Ctrl to add an alert, Shift to log, Alt to deny.</source>
        <translation>Ziehen Sie Anwendungen hierher, um sie zu erlauben. Halten Sie Strg für einen Hinweis, Umschalt zum Protokollieren, Alt zum Verweigern.</translation>
    </message>
    <message>
        <source>Add...</source>
        <translation>Hinzufügen …</translation>
    </message>
    <message>
        <source>Add application rule</source>
        <translation>Anwendungsregel hinzufügen</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Bearbeiten …</translation>
    </message>
    <message>
        <source>Edit application rule</source>
        <translation>Anwendungsregel bearbeiten</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove application rule</source>
        <translation>Anwendungsregel entfernen</translation>
    </message>
    <message>
        <source>Validate</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Validate applications</source>
        <translation>Anwendungen prüfen</translation>
    </message>
    <message>
        <source>Checks whether the programs of the rules have changed</source>
        <translation>Prüft, ob sich die Programme der Regeln geändert haben</translation>
    </message>
</context>
<context>
    <name>BRSAuthWarnView</name>
    <message>
        <source>Locked</source>
        <translation>Geschützt</translation>
    </message>
    <message>
        <source>Brisel X 2 settings are locked.</source>
        <translation>Die Einstellungen von Brisel X 2 sind geschützt.</translation>
    </message>
    <message>
        <source>Only an administrator can change them. Click the lock below to make changes.</source>
        <translation>Nur ein Administrator kann sie ändern. Klicken Sie auf das Schloss unten, um Änderungen vorzunehmen.</translation>
    </message>
</context>
<context>
    <name>BRSDefaultsPanel</name>
    <message>
        <source>Default policies and switches</source>
        <translation>Standardrichtlinien und Schalter</translation>
    </message>
    <message>
        <source>Default policies</source>
        <translation>Standardrichtlinien</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokollieren</translation>
    </message>
    <message>
        <source>Keep state</source>
        <translation>Zustand verfolgen</translation>
    </message>
    <message>
        <source>TCP incoming:</source>
        <translation>TCP eingehend:</translation>
    </message>
    <message>
        <source>TCP incoming action</source>
        <translation>Aktion für TCP eingehend</translation>
    </message>
    <message>
        <source>TCP incoming alert</source>
        <translation>Hinweis für TCP eingehend</translation>
    </message>
    <message>
        <source>TCP incoming log</source>
        <translation>Protokoll für TCP eingehend</translation>
    </message>
    <message>
        <source>TCP incoming keep state</source>
        <translation>Zustand verfolgen für TCP eingehend</translation>
    </message>
    <message>
        <source>TCP outgoing:</source>
        <translation>TCP ausgehend:</translation>
    </message>
    <message>
        <source>TCP outgoing action</source>
        <translation>Aktion für TCP ausgehend</translation>
    </message>
    <message>
        <source>TCP outgoing alert</source>
        <translation>Hinweis für TCP ausgehend</translation>
    </message>
    <message>
        <source>TCP outgoing log</source>
        <translation>Protokoll für TCP ausgehend</translation>
    </message>
    <message>
        <source>UDP incoming:</source>
        <translation>UDP eingehend:</translation>
    </message>
    <message>
        <source>UDP incoming action</source>
        <translation>Aktion für UDP eingehend</translation>
    </message>
    <message>
        <source>UDP incoming alert</source>
        <translation>Hinweis für UDP eingehend</translation>
    </message>
    <message>
        <source>UDP incoming log</source>
        <translation>Protokoll für UDP eingehend</translation>
    </message>
    <message>
        <source>UDP incoming keep state</source>
        <translation>Zustand verfolgen für UDP eingehend</translation>
    </message>
    <message>
        <source>UDP outgoing:</source>
        <translation>UDP ausgehend:</translation>
    </message>
    <message>
        <source>UDP outgoing action</source>
        <translation>Aktion für UDP ausgehend</translation>
    </message>
    <message>
        <source>UDP outgoing alert</source>
        <translation>Hinweis für UDP ausgehend</translation>
    </message>
    <message>
        <source>UDP outgoing log</source>
        <translation>Protokoll für UDP ausgehend</translation>
    </message>
    <message>
        <source>ICMP incoming:</source>
        <translation>ICMP eingehend:</translation>
    </message>
    <message>
        <source>ICMP incoming action</source>
        <translation>Aktion für ICMP eingehend</translation>
    </message>
    <message>
        <source>ICMP incoming alert</source>
        <translation>Hinweis für ICMP eingehend</translation>
    </message>
    <message>
        <source>ICMP incoming log</source>
        <translation>Protokoll für ICMP eingehend</translation>
    </message>
    <message>
        <source>ICMP incoming keep state</source>
        <translation>Zustand verfolgen für ICMP eingehend</translation>
    </message>
    <message>
        <source>ICMP outgoing:</source>
        <translation>ICMP ausgehend:</translation>
    </message>
    <message>
        <source>ICMP outgoing action</source>
        <translation>Aktion für ICMP ausgehend</translation>
    </message>
    <message>
        <source>ICMP outgoing alert</source>
        <translation>Hinweis für ICMP ausgehend</translation>
    </message>
    <message>
        <source>ICMP outgoing log</source>
        <translation>Protokoll für ICMP ausgehend</translation>
    </message>
    <message>
        <source>Switches</source>
        <translation>Schalter</translation>
    </message>
    <message>
        <source>Stealth mode</source>
        <translation>Tarnmodus</translation>
    </message>
    <message>
        <source>Log stealth packets</source>
        <translation>Verworfene Pakete des Tarnmodus protokollieren</translation>
    </message>
    <message>
        <source>IPFW compatibility</source>
        <translation>IPFW-Kompatibilität</translation>
    </message>
    <message>
        <source>Allow loopback traffic</source>
        <translation>Loopback-Verkehr erlauben</translation>
    </message>
    <message>
        <source>Flood and scan detection</source>
        <translation>Erkennung von Flutangriffen und Portscans</translation>
    </message>
    <message>
        <source>Less sensitive</source>
        <translation>Weniger empfindlich</translation>
    </message>
    <message>
        <source>Scan sensitivity</source>
        <translation>Empfindlichkeit der Scan-Erkennung</translation>
    </message>
    <message>
        <source>Further right, fewer ports make a scan</source>
        <translation>Je weiter rechts, desto weniger Ports gelten als Scan</translation>
    </message>
    <message>
        <source>More sensitive</source>
        <translation>Empfindlicher</translation>
    </message>
    <message>
        <source>Application defaults</source>
        <translation>Standards für Anwendungen</translation>
    </message>
    <message>
        <source>Applications without a rule:</source>
        <translation>Anwendungen ohne Regel:</translation>
    </message>
    <message>
        <source>Default application action</source>
        <translation>Standardaktion für Anwendungen</translation>
    </message>
    <message>
        <source>Default application alert</source>
        <translation>Standardhinweis für Anwendungen</translation>
    </message>
    <message>
        <source>Default application log</source>
        <translation>Standardprotokoll für Anwendungen</translation>
    </message>
    <message>
        <source>Allow system processes</source>
        <translation>Systemprozesse erlauben</translation>
    </message>
    <message>
        <source>Allow Classic</source>
        <translation>Classic erlauben</translation>
    </message>
</context>
<context>
    <name>BRSFirewallDetailWindow</name>
    <message>
        <source>Event details</source>
        <translation>Details des Ereignisses</translation>
    </message>
    <message>
        <source>Firewall event details</source>
        <translation>Details des Firewall-Ereignisses</translation>
    </message>
    <message>
        <source>Event:</source>
        <translation>Ereignis:</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Ereignis</translation>
    </message>
    <message>
        <source>Hosts:</source>
        <translation>Hosts:</translation>
    </message>
    <message>
        <source>Host names</source>
        <translation>Hostnamen</translation>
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
        <source>Port information</source>
        <translation>Informationen zu den Ports</translation>
    </message>
    <message>
        <source>Create Rule…</source>
        <translation>Regel erstellen …</translation>
    </message>
    <message>
        <source>Create rule</source>
        <translation>Regel erstellen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BRSLockButtonView</name>
    <message>
        <source>Lock</source>
        <translation>Schützen</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>Click the lock to make changes.</source>
        <translation>Klicken Sie auf das Schloss, um Änderungen vorzunehmen.</translation>
    </message>
</context>
<context>
    <name>BRSLogExportFormatView</name>
    <message>
        <source>Export format</source>
        <translation>Exportformat</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Tab-separated (web log analysers)</source>
        <translation>Tabulatorgetrennt (Webprotokoll-Auswertung)</translation>
    </message>
    <message>
        <source>Tab-separated</source>
        <translation>Tabulatorgetrennt</translation>
    </message>
</context>
<context>
    <name>BRSLogPanel</name>
    <message>
        <source>Logs</source>
        <translation>Protokolle</translation>
    </message>
    <message>
        <source>Firewall log:</source>
        <translation>Firewall-Protokoll:</translation>
    </message>
    <message>
        <source>Firewall log</source>
        <translation>Firewall-Protokoll</translation>
    </message>
    <message>
        <source>One line per event; double-click a line for its details</source>
        <translation>Eine Zeile je Ereignis; Doppelklick auf eine Zeile zeigt ihre Details</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Clear firewall log</source>
        <translation>Firewall-Protokoll leeren</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren …</translation>
    </message>
    <message>
        <source>Export firewall log</source>
        <translation>Firewall-Protokoll exportieren</translation>
    </message>
    <message>
        <source>Firewall log export progress</source>
        <translation>Fortschritt des Exports des Firewall-Protokolls</translation>
    </message>
    <message>
        <source>Reading the firewall log</source>
        <translation>Firewall-Protokoll wird gelesen</translation>
    </message>
    <message>
        <source>Application log:</source>
        <translation>Anwendungsprotokoll:</translation>
    </message>
    <message>
        <source>Application log</source>
        <translation>Anwendungsprotokoll</translation>
    </message>
    <message>
        <source>Clear application log</source>
        <translation>Anwendungsprotokoll leeren</translation>
    </message>
    <message>
        <source>Export application log</source>
        <translation>Anwendungsprotokoll exportieren</translation>
    </message>
    <message>
        <source>Application log export progress</source>
        <translation>Fortschritt des Exports des Anwendungsprotokolls</translation>
    </message>
    <message>
        <source>Reading the application log</source>
        <translation>Anwendungsprotokoll wird gelesen</translation>
    </message>
    <message>
        <source>Flush logs:</source>
        <translation>Protokolle leeren:</translation>
    </message>
    <message>
        <source>Flush logs</source>
        <translation>Protokolle leeren</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Wöchentlich</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Monatlich</translation>
    </message>
    <message>
        <source>Archive the logs when they are flushed</source>
        <translation>Protokolle beim Leeren archivieren</translation>
    </message>
    <message>
        <source>Next log flush</source>
        <translation>Nächstes Leeren der Protokolle</translation>
    </message>
</context>
<context>
    <name>BRSLookupHostWindow</name>
    <message>
        <source>Look Up Host</source>
        <translation>Host nachschlagen</translation>
    </message>
    <message>
        <source>Look up host</source>
        <translation>Host nachschlagen</translation>
    </message>
    <message>
        <source>Host name:</source>
        <translation>Hostname:</translation>
    </message>
    <message>
        <source>Host name</source>
        <translation>Hostname</translation>
    </message>
    <message>
        <source>Look-up result</source>
        <translation>Ergebnis des Nachschlagens</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Look Up</source>
        <translation>Nachschlagen</translation>
    </message>
</context>
<context>
    <name>BRSMainView</name>
    <message>
        <source>Brisel X 2 settings</source>
        <translation>Einstellungen von Brisel X 2</translation>
    </message>
    <message>
        <source>Firewall:</source>
        <translation>Firewall:</translation>
    </message>
    <message>
        <source>Firewall</source>
        <translation>Firewall</translation>
    </message>
    <message>
        <source>Switches filtering on or off</source>
        <translation>Schaltet das Filtern ein oder aus</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Umgebung:</translation>
    </message>
    <message>
        <source>The current network location</source>
        <translation>Die aktuelle Netzwerkumgebung</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Schützen</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>BRSPrefsPref</name>
    <message>
        <source>Brisel X 2</source>
        <translation>Brisel X 2</translation>
    </message>
    <message>
        <source>Brisel X 2 settings</source>
        <translation>Einstellungen von Brisel X 2</translation>
    </message>
</context>
<context>
    <name>BRSRuleExpireSheet</name>
    <message>
        <source>Rule Expiry</source>
        <translation>Ablauf der Regel</translation>
    </message>
    <message>
        <source>Rule expiry</source>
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
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Festlegen</translation>
    </message>
</context>
<context>
    <name>BRSRuleSheet</name>
    <message>
        <source>Rule</source>
        <translation>Regel</translation>
    </message>
    <message>
        <source>Rule editor</source>
        <translation>Regeleditor</translation>
    </message>
    <message>
        <source>New rule</source>
        <translation>Neue Regel</translation>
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
        <source>TCP</source>
        <translation>TCP</translation>
    </message>
    <message>
        <source>UDP</source>
        <translation>UDP</translation>
    </message>
    <message>
        <source>ICMP</source>
        <translation>ICMP</translation>
    </message>
    <message>
        <source>Direction:</source>
        <translation>Richtung:</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Richtung</translation>
    </message>
    <message>
        <source>Incoming</source>
        <translation>Eingehend</translation>
    </message>
    <message>
        <source>Outgoing</source>
        <translation>Ausgehend</translation>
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
        <source>Source address:</source>
        <translation>Quelladresse:</translation>
    </message>
    <message>
        <source>Source address</source>
        <translation>Quelladresse</translation>
    </message>
    <message>
        <source>Look Up…</source>
        <translation>Nachschlagen …</translation>
    </message>
    <message>
        <source>Look up source host</source>
        <translation>Quellhost nachschlagen</translation>
    </message>
    <message>
        <source>from ports</source>
        <translation>von Ports</translation>
    </message>
    <message>
        <source>First source port</source>
        <translation>Erster Quellport</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>Last source port</source>
        <translation>Letzter Quellport</translation>
    </message>
    <message>
        <source>Destination address:</source>
        <translation>Zieladresse:</translation>
    </message>
    <message>
        <source>Destination address</source>
        <translation>Zieladresse</translation>
    </message>
    <message>
        <source>Look up destination host</source>
        <translation>Zielhost nachschlagen</translation>
    </message>
    <message>
        <source>to ports</source>
        <translation>an Ports</translation>
    </message>
    <message>
        <source>Destination ports</source>
        <translation>Zielports</translation>
    </message>
    <message>
        <source>First destination port</source>
        <translation>Erster Zielport</translation>
    </message>
    <message>
        <source>Last destination port</source>
        <translation>Letzter Zielport</translation>
    </message>
    <message>
        <source>No destination ports</source>
        <translation>Keine Zielports</translation>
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
        <source>Alert</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokollieren</translation>
    </message>
    <message>
        <source>Keep state</source>
        <translation>Zustand verfolgen</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Kommentar:</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>Expires:</source>
        <translation>Läuft ab:</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Expires</source>
        <translation>Läuft ab</translation>
    </message>
    <message>
        <source>Change…</source>
        <translation>Ändern …</translation>
    </message>
    <message>
        <source>Change expiry</source>
        <translation>Ablauf ändern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
</context>
<context>
    <name>BRSRulesPanel</name>
    <message>
        <source>Rules</source>
        <translation>Regeln</translation>
    </message>
    <message>
        <source>Rule tables</source>
        <translation>Regeltabellen</translation>
    </message>
    <message>
        <source>TCP</source>
        <translation>TCP</translation>
    </message>
    <message>
        <source>TCP rules</source>
        <translation>TCP-Regeln</translation>
    </message>
    <message>
        <source>UDP</source>
        <translation>UDP</translation>
    </message>
    <message>
        <source>UDP rules</source>
        <translation>UDP-Regeln</translation>
    </message>
    <message>
        <source>ICMP</source>
        <translation>ICMP</translation>
    </message>
    <message>
        <source>ICMP rules</source>
        <translation>ICMP-Regeln</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Kommentar:</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>Expires:</source>
        <translation>Läuft ab:</translation>
    </message>
    <message>
        <source>Expires</source>
        <translation>Läuft ab</translation>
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
        <source>Setup Assistant…</source>
        <translation>Einrichtungsassistent …</translation>
    </message>
    <message>
        <source>Setup Assistant</source>
        <translation>Einrichtungsassistent</translation>
    </message>
    <message>
        <source>New…</source>
        <translation>Neu …</translation>
    </message>
    <message>
        <source>New rule</source>
        <translation>Neue Regel</translation>
    </message>
    <message>
        <source>Edit…</source>
        <translation>Bearbeiten …</translation>
    </message>
    <message>
        <source>Edit rule</source>
        <translation>Regel bearbeiten</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Delete rule</source>
        <translation>Regel löschen</translation>
    </message>
</context>
<context>
    <name>BRSSetupAssistantWindow</name>
    <message>
        <source>Setup Assistant</source>
        <translation>Einrichtungsassistent</translation>
    </message>
    <message>
        <source>Setup pages</source>
        <translation>Seiten der Einrichtung</translation>
    </message>
    <message>
        <source>Introduction</source>
        <translation>Einführung</translation>
    </message>
    <message>
        <source>This assistant sets up Brisel X 2 for you.  It asks which network services of this computer other computers need to reach, then replaces all your rules and default policies: incoming traffic is denied except for the services you keep, outgoing traffic is allowed, and stealth mode hides this computer from probes.</source>
        <translation>Dieser Assistent richtet Brisel X 2 für Sie ein. Er fragt, welche Netzwerkdienste dieses Computers andere Computer erreichen müssen, und ersetzt dann alle Ihre Regeln und Standardrichtlinien: Eingehender Verkehr wird verweigert, außer für die Dienste, die Sie behalten, ausgehender Verkehr wird erlaubt, und der Tarnmodus verbirgt diesen Computer vor Abfragen.</translation>
    </message>
    <message>
        <source>Services, page 1 of 2</source>
        <translation>Dienste, Seite 1 von 2</translation>
    </message>
    <message>
        <source>Do other computers use file sharing (AppleShare) on this computer?</source>
        <translation>Nutzen andere Computer die Dateifreigabe (AppleShare) dieses Computers?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Does this computer get its network address by DHCP?</source>
        <translation>Bezieht dieser Computer seine Netzwerkadresse über DHCP?</translation>
    </message>
    <message>
        <source>Should other computers be able to ping this computer?</source>
        <translation>Sollen andere Computer diesen Computer anpingen können?</translation>
    </message>
    <message>
        <source>Do you run an FTP server on this computer?</source>
        <translation>Betreiben Sie einen FTP-Server auf diesem Computer?</translation>
    </message>
    <message>
        <source>Do you run an identd (auth) server on this computer?</source>
        <translation>Betreiben Sie einen identd-Server (auth) auf diesem Computer?</translation>
    </message>
    <message>
        <source>Should the firewall work alongside other firewall rules (IPFW compatibility)?</source>
        <translation>Soll die Firewall neben anderen Firewall-Regeln arbeiten (IPFW-Kompatibilität)?</translation>
    </message>
    <message>
        <source>Services, page 2 of 2</source>
        <translation>Dienste, Seite 2 von 2</translation>
    </message>
    <message>
        <source>Do you run a news (NNTP) server on this computer?</source>
        <translation>Betreiben Sie einen News-Server (NNTP) auf diesem Computer?</translation>
    </message>
    <message>
        <source>Do Windows computers share files with this computer (Samba)?</source>
        <translation>Teilen Windows-Computer Dateien mit diesem Computer (Samba)?</translation>
    </message>
    <message>
        <source>Do you log in to this computer remotely with ssh?</source>
        <translation>Melden Sie sich aus der Ferne mit ssh an diesem Computer an?</translation>
    </message>
    <message>
        <source>Do you log in to this computer remotely with telnet?</source>
        <translation>Melden Sie sich aus der Ferne mit telnet an diesem Computer an?</translation>
    </message>
    <message>
        <source>Is this computer controlled remotely with Timbuktu?</source>
        <translation>Wird dieser Computer mit Timbuktu fernsteuert?</translation>
    </message>
    <message>
        <source>Do you run a web server on this computer?</source>
        <translation>Betreiben Sie einen Webserver auf diesem Computer?</translation>
    </message>
    <message>
        <source>Do you watch QuickTime streams on this computer?</source>
        <translation>Sehen Sie auf diesem Computer QuickTime-Streams an?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortfahren</translation>
    </message>
</context>
<context>
    <name>HVAboutWindow</name>
    <message>
        <source>About Brisel X 2</source>
        <translation>Über Brisel X 2</translation>
    </message>
    <message>
        <source>Product, version and build</source>
        <translation>Produkt, Version und Build</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>Mitwirkende</translation>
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
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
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
        <source>Ask</source>
        <translation>Fragen</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Schützen</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>Click the lock to make changes.</source>
        <translation>Klicken Sie auf das Schloss, um Änderungen vorzunehmen.</translation>
    </message>
    <message>
        <source>Click the lock to prevent further changes.</source>
        <translation>Klicken Sie auf das Schloss, um weitere Änderungen zu verhindern.</translation>
    </message>
    <message>
        <source>BRSDaemon is not running.</source>
        <translation>BRSDaemon läuft nicht.</translation>
    </message>
    <message>
        <source>Please start the BRSDaemon and reopen System Preferences.</source>
        <translation>Bitte starten Sie BRSDaemon und öffnen Sie die Systemeinstellungen erneut.</translation>
    </message>
    <message>
        <source>BRSAlerter could not be launched.</source>
        <translation>BRSAlerter konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>First run.</source>
        <translation>Erster Start.</translation>
    </message>
    <message>
        <source>This is the first time you have used Brisel X 2.  Would you like to start with the setup assistant?</source>
        <translation>Sie verwenden Brisel X 2 zum ersten Mal. Möchten Sie mit dem Einrichtungsassistenten beginnen?</translation>
    </message>
    <message>
        <source>An %1 exception has occurred.
Daemon is probably unavailable.
Reason: %2</source>
        <translation>Eine Ausnahme %1 ist aufgetreten.
Der Dienst ist wahrscheinlich nicht erreichbar.
Grund: %2</translation>
    </message>
    <message>
        <source>Not allowed.</source>
        <translation>Nicht erlaubt.</translation>
    </message>
    <message>
        <source>You are not allowed to change this setting.</source>
        <translation>Sie dürfen diese Einstellung nicht ändern.</translation>
    </message>
    <message>
        <source>Update check has not been run.</source>
        <translation>Es wurde noch nicht nach Aktualisierungen gesucht.</translation>
    </message>
    <message>
        <source>Last update check was at %1</source>
        <translation>Letzte Suche nach Aktualisierungen: %1</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 am %2</translation>
    </message>
    <message>
        <source>Brisel X 2 %1</source>
        <translation>Brisel X 2 %1</translation>
    </message>
    <message>
        <source>No day</source>
        <translation>Kein Tag</translation>
    </message>
    <message>
        <source> to IP </source>
        <translation> an IP </translation>
    </message>
    <message>
        <source>Add Rule</source>
        <translation>Regel hinzufügen</translation>
    </message>
    <message>
        <source>Delete Rule</source>
        <translation>Regel löschen</translation>
    </message>
    <message>
        <source>Edit Rule</source>
        <translation>Regel bearbeiten</translation>
    </message>
    <message>
        <source>Brisel X 2

A personal network firewall.

Filter engine, daemon, alerts and settings by the Brisel X team.

Thanks to everyone who tested it and sent us their rules, their logs and their patience.


</source>
        <translation>Brisel X 2

Eine persönliche Netzwerk-Firewall.

Filter, Dienst, Hinweise und Einstellungen vom Brisel-X-Team.

Dank an alle, die sie getestet und uns ihre Regeln, ihre Protokolle und ihre Geduld geschickt haben.


</translation>
    </message>
    <message>
        <source>Application rule actions</source>
        <translation>Aktionen der Anwendungsregel</translation>
    </message>
    <message>
        <source>Edit Application Rule</source>
        <translation>Anwendungsregel bearbeiten</translation>
    </message>
    <message>
        <source>Remove Application Rule</source>
        <translation>Anwendungsregel entfernen</translation>
    </message>
    <message>
        <source>All users</source>
        <translation>Alle Benutzer</translation>
    </message>
    <message>
        <source>Remove Application Rule Group</source>
        <translation>Gruppe von Anwendungsregeln entfernen</translation>
    </message>
    <message>
        <source>Validating applications</source>
        <translation>Anwendungen werden geprüft</translation>
    </message>
    <message>
        <source>Choose Application</source>
        <translation>Anwendung auswählen</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>uid %1 (no account)</source>
        <translation>UID %1 (kein Konto)</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Sichern</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Widerrufen</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>WARNING!</source>
        <translation>WARNUNG!</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortfahren</translation>
    </message>
    <message>
        <source>Must restart Classic.</source>
        <translation>Classic muss neu gestartet werden.</translation>
    </message>
    <message>
        <source>You must restart Classic for the changes to take effect.</source>
        <translation>Sie müssen Classic neu starten, damit die Änderungen wirksam werden.</translation>
    </message>
    <message>
        <source>Go To Classic Pane</source>
        <translation>Zu den Classic-Einstellungen</translation>
    </message>
    <message>
        <source>You do not have write permissions for %1.</source>
        <translation>Sie haben keine Schreibrechte für %1.</translation>
    </message>
    <message>
        <source>The log could not be exported.</source>
        <translation>Das Protokoll konnte nicht exportiert werden.</translation>
    </message>
    <message>
        <source>The file %1 could not be written: %2</source>
        <translation>Die Datei %1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Looking</source>
        <translation>Wird gesucht</translation>
    </message>
    <message>
        <source>Source host: 	%1</source>
        <translation>Quellhost: 	%1</translation>
    </message>
    <message>
        <source>
Dest. host: 	%1</source>
        <translation>
Zielhost: 	%1</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source> - (no info)</source>
        <translation> - (keine Angaben)</translation>
    </message>
    <message>
        <source>(unknown)</source>
        <translation>(unbekannt)</translation>
    </message>
    <message>
        <source>Export Log</source>
        <translation>Protokoll exportieren</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Exported Firewall Log</source>
        <translation>Exportiertes Firewall-Protokoll</translation>
    </message>
    <message>
        <source>Exported Applications Log</source>
        <translation>Exportiertes Anwendungsprotokoll</translation>
    </message>
    <message>
        <source>Exporting</source>
        <translation>Wird exportiert</translation>
    </message>
    <message>
        <source>Next log flush will be at %1 on %2</source>
        <translation>Nächstes Leeren der Protokolle um %1 am %2</translation>
    </message>
    <message>
        <source>Change Default Policy</source>
        <translation>Standardrichtlinie ändern</translation>
    </message>
    <message>
        <source>Change Application Defaults</source>
        <translation>Standards für Anwendungen ändern</translation>
    </message>
    <message>
        <source>Settings Export.</source>
        <translation>Export der Einstellungen.</translation>
    </message>
    <message>
        <source>Your settings have been exported to %1.</source>
        <translation>Ihre Einstellungen wurden nach %1 exportiert.</translation>
    </message>
    <message>
        <source>Host not found</source>
        <translation>Host nicht gefunden</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Types</source>
        <translation>Typen</translation>
    </message>
    <message>
        <source>Destination</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Source Port</source>
        <translation>Quellport</translation>
    </message>
    <message>
        <source>Destination Port</source>
        <translation>Zielport</translation>
    </message>
    <message>
        <source>Allow with state</source>
        <translation>Erlauben mit Zustand</translation>
    </message>
    <message>
        <source>alert</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>outgoing</source>
        <translation>ausgehend</translation>
    </message>
    <message>
        <source>incoming</source>
        <translation>eingehend</translation>
    </message>
    <message>
        <source>New rule</source>
        <translation>Neue Regel</translation>
    </message>
    <message>
        <source>%1 (not present)</source>
        <translation>%1 (nicht vorhanden)</translation>
    </message>
    <message>
        <source>Edit rule</source>
        <translation>Regel bearbeiten</translation>
    </message>
    <message>
        <source>of types</source>
        <translation>der Typen</translation>
    </message>
    <message>
        <source>from ports</source>
        <translation>von Ports</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Edit…</source>
        <translation>Bearbeiten …</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Rule columns</source>
        <translation>Spalten der Regeln</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Setup finished.</source>
        <translation>Einrichtung abgeschlossen.</translation>
    </message>
    <message>
        <source>The Setup Assistant has finished the configuration.  Do you want the firewall to be immediately active?</source>
        <translation>Der Einrichtungsassistent hat die Konfiguration abgeschlossen. Soll die Firewall sofort aktiv sein?</translation>
    </message>
    <message>
        <source>No, I&apos;ll Do It Later</source>
        <translation>Nein, später</translation>
    </message>
    <message>
        <source>Setup not finished.</source>
        <translation>Einrichtung nicht abgeschlossen.</translation>
    </message>
    <message>
        <source>The firewall refused a change of the setup.  Your previous rules and default policies have been restored.</source>
        <translation>Die Firewall hat eine Änderung der Einrichtung abgelehnt. Ihre bisherigen Regeln und Standardrichtlinien wurden wiederhergestellt.</translation>
    </message>
    <message>
        <source>The firewall refused a change of the setup, and your previous rules and default policies could not be restored completely.  Please check them.</source>
        <translation>Die Firewall hat eine Änderung der Einrichtung abgelehnt, und Ihre bisherigen Regeln und Standardrichtlinien konnten nicht vollständig wiederhergestellt werden. Bitte prüfen Sie sie.</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Suche nach Aktualisierungen</translation>
    </message>
    <message>
        <source>Looking…</source>
        <translation>Wird gesucht …</translation>
    </message>
    <message>
        <source>Update available.</source>
        <translation>Aktualisierung verfügbar.</translation>
    </message>
    <message>
        <source>Up to date.</source>
        <translation>Auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>Check failed.</source>
        <translation>Prüfung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Get It</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>There is an update for Brisel X currently available.</source>
        <translation>Für Brisel X ist zurzeit eine Aktualisierung verfügbar.</translation>
    </message>
    <message>
        <source>Goto Download</source>
        <translation>Zum Download</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Add User</source>
        <translation>Benutzer hinzufügen</translation>
    </message>
    <message>
        <source>Remove User</source>
        <translation>Benutzer entfernen</translation>
    </message>
    <message>
        <source>All devices</source>
        <translation>Alle Geräte</translation>
    </message>
    <message>
        <source>any</source>
        <translation>alle</translation>
    </message>
    <message>
        <source>all</source>
        <translation>alle</translation>
    </message>
    <message>
        <source>Accessed Host:</source>
        <translation>Angesprochener Host:</translation>
    </message>
    <message>
        <source>Accessed By Host:</source>
        <translation>Zugriff von Host:</translation>
    </message>
    <message>
        <source>Bad IP address.</source>
        <translation>Ungültige IP-Adresse.</translation>
    </message>
    <message>
        <source>Please check and re-enter the IP address</source>
        <translation>Bitte prüfen Sie die IP-Adresse und geben Sie sie erneut ein</translation>
    </message>
    <message>
        <source>Bad port number.</source>
        <translation>Ungültige Portnummer.</translation>
    </message>
    <message>
        <source>Please check and re-enter the port numbers.</source>
        <translation>Bitte prüfen Sie die Portnummern und geben Sie sie erneut ein.</translation>
    </message>
    <message>
        <source>Bad ICMP type.</source>
        <translation>Ungültiger ICMP-Typ.</translation>
    </message>
    <message>
        <source>Please check and re-enter the ICMP type numbers.</source>
        <translation>Bitte prüfen Sie die ICMP-Typnummern und geben Sie sie erneut ein.</translation>
    </message>
    <message>
        <source> allowed </source>
        <translation> erlaubt </translation>
    </message>
    <message>
        <source> denied </source>
        <translation> verweigert </translation>
    </message>
    <message>
        <source> denied(stealth) </source>
        <translation> verweigert(Tarnmodus) </translation>
    </message>
    <message>
        <source> to</source>
        <translation> an</translation>
    </message>
    <message>
        <source> %@ type %d</source>
        <translation> %@ Typ %d</translation>
    </message>
    <message>
        <source> via </source>
        <translation> über </translation>
    </message>
    <message>
        <source>under user </source>
        <translation>unter Benutzer </translation>
    </message>
    <message>
        <source> accessing IP </source>
        <translation> mit Zugriff auf IP </translation>
    </message>
    <message>
        <source> accessed by IP </source>
        <translation> mit Zugriff von IP </translation>
    </message>
    <message>
        <source>BRSAlerter has failed to launch.  You will not be able to receive alerters.  Please refresh your Brisel X installation.</source>
        <translation>BRSAlerter konnte nicht gestartet werden. Sie werden keine Hinweise erhalten. Bitte installieren Sie Brisel X erneut.</translation>
    </message>
    <message>
        <source>Classic status.</source>
        <translation>Status von Classic.</translation>
    </message>
    <message>
        <source>Classic has been disallowed from using the network.  Eventhough Brisel X 2 will be inactive, Classic will remain unable to use the network until you re-enable it in the application defaults and restart Classic.</source>
        <translation>Classic darf das Netzwerk nicht verwenden. Auch wenn Brisel X 2 inaktiv ist, bleibt Classic ohne Netzwerk, bis Sie es in den Standards für Anwendungen wieder erlauben und Classic neu starten.</translation>
    </message>
    <message>
        <source>Do not disable loopback traffic unless you have made proper provisions to do so.  Stopping all loopback traffic will render the system unresponsive.  Only disable this option if you are absolutely sure of its affects.</source>
        <translation>Schalten Sie den Loopback-Verkehr nur aus, wenn Sie entsprechend vorgesorgt haben. Wird jeder Loopback-Verkehr gestoppt, reagiert das System nicht mehr. Schalten Sie diese Option nur aus, wenn Sie sich ihrer Folgen völlig sicher sind.</translation>
    </message>
    <message>
        <source>Do not disable access for system processes unless you have made proper provisions to do so.  Blocking access for these could render the system unresponsive.  Only disable this option if you are absolutely sure of its affects.</source>
        <translation>Schalten Sie den Zugriff für Systemprozesse nur aus, wenn Sie entsprechend vorgesorgt haben. Wird ihr Zugriff gesperrt, kann das System nicht mehr reagieren. Schalten Sie diese Option nur aus, wenn Sie sich ihrer Folgen völlig sicher sind.</translation>
    </message>
    <message>
        <source>Source port: %1</source>
        <translation>Quellport: %1</translation>
    </message>
    <message>
        <source>Source port: %1 (%2)</source>
        <translation>Quellport: %1 (%2)</translation>
    </message>
    <message>
        <source>

Dest. port: %1</source>
        <translation>

Zielport: %1</translation>
    </message>
    <message>
        <source>

Dest. port: %1 (%2)</source>
        <translation>

Zielport: %1 (%2)</translation>
    </message>
    <message>
        <source>Allow AppleShare</source>
        <translation>AppleShare erlauben</translation>
    </message>
    <message>
        <source>Allow dhcp</source>
        <translation>DHCP erlauben</translation>
    </message>
    <message>
        <source>Allow ping</source>
        <translation>Ping erlauben</translation>
    </message>
    <message>
        <source>Allow ftp access</source>
        <translation>FTP-Zugriff erlauben</translation>
    </message>
    <message>
        <source>Allow access to identd(auth)</source>
        <translation>Zugriff auf identd (auth) erlauben</translation>
    </message>
    <message>
        <source>Allow access to news</source>
        <translation>Zugriff auf News erlauben</translation>
    </message>
    <message>
        <source>Allow Samba</source>
        <translation>Samba erlauben</translation>
    </message>
    <message>
        <source>Allow ssh</source>
        <translation>SSH erlauben</translation>
    </message>
    <message>
        <source>Allow telnet access</source>
        <translation>Telnet-Zugriff erlauben</translation>
    </message>
    <message>
        <source>Allow Timbuktu</source>
        <translation>Timbuktu erlauben</translation>
    </message>
    <message>
        <source>Allow web server access</source>
        <translation>Zugriff auf den Webserver erlauben</translation>
    </message>
    <message>
        <source>Allow Quicktime Streaming</source>
        <translation>QuickTime-Streaming erlauben</translation>
    </message>
    <message>
        <source>Allow incoming ftp</source>
        <translation>Eingehendes FTP erlauben</translation>
    </message>
    <message>
        <source>Cannot find application.</source>
        <translation>Anwendung nicht gefunden.</translation>
    </message>
    <message>
        <source>The application path is not valid.  Please re-select the application using the Browse button.</source>
        <translation>Der Pfad der Anwendung ist ungültig. Bitte wählen Sie die Anwendung mit „Durchsuchen“ erneut aus.</translation>
    </message>
    <message>
        <source>Log files are corrupt.</source>
        <translation>Protokolldateien sind beschädigt.</translation>
    </message>
    <message>
        <source>The log files have been corrupted.  Brisel X will need to flush them and start new ones.</source>
        <translation>Die Protokolldateien wurden beschädigt. Brisel X muss sie leeren und neue beginnen.</translation>
    </message>
    <message>
        <source>Cannot add application.</source>
        <translation>Anwendung kann nicht hinzugefügt werden.</translation>
    </message>
    <message>
        <source>The executed path was not the application&apos;s full path.  Please manually add the application.</source>
        <translation>Der ausgeführte Pfad war nicht der vollständige Pfad der Anwendung. Bitte fügen Sie die Anwendung selbst hinzu.</translation>
    </message>
    <message>
        <source>Rule already exists.</source>
        <translation>Regel existiert bereits.</translation>
    </message>
    <message>
        <source>A rule matching this one already exists.  The new rule will be ignored.</source>
        <translation>Eine gleichartige Regel existiert bereits. Die neue Regel wird ignoriert.</translation>
    </message>
    <message>
        <source>Expiration date has passed.</source>
        <translation>Ablaufdatum ist verstrichen.</translation>
    </message>
    <message>
        <source>The expire date you have chosen has already passed.  Please choose a later date.</source>
        <translation>Das gewählte Ablaufdatum ist bereits verstrichen. Bitte wählen Sie ein späteres Datum.</translation>
    </message>
    <message>
        <source>Could not check for updates.</source>
        <translation>Suche nach Aktualisierungen nicht möglich.</translation>
    </message>
    <message>
        <source>Brisel X 2 could not access the server to check for available updates.  Please try again at a later time.</source>
        <translation>Brisel X 2 konnte den Server nicht erreichen, um nach Aktualisierungen zu suchen. Bitte versuchen Sie es später erneut.</translation>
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
