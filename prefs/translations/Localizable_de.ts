<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
        <translation>Ablehnen</translation>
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
        <translation>Sie verwenden Brisel X 2 zum ersten Mal.  Möchten Sie mit dem Einrichtungsassistenten beginnen?</translation>
    </message>
    <message>
        <source>An %1 exception has occurred.
Daemon is probably unavailable.
Reason: %2</source>
        <translation>Eine Ausnahme %1 ist aufgetreten.
Der Daemon ist wahrscheinlich nicht erreichbar.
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
</context>
</TS>
