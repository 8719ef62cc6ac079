<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BRSUninstallViews</name>
    <message>
        <source>Uninstall Brisel X 2</source>
        <translation>Brisel X 2 deinstallieren</translation>
    </message>
    <message>
        <source>Uninstaller views</source>
        <translation>Ansichten des Deinstallationsprogramms</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message>
        <source>This removes the Brisel X firewall from this computer: its programs, its start at boot, the users&apos; login items and settings, and the logs. You will be asked for an administrator&apos;s password. The removal finishes when the computer restarts.</source>
        <translation>Die Firewall Brisel X wird von diesem Computer entfernt: ihre Programme, ihr Start beim Hochfahren, die Anmeldeobjekte und Einstellungen der Benutzer sowie die Protokolle. Sie werden nach dem Passwort eines Administrators gefragt. Das Entfernen wird beim Neustart des Computers abgeschlossen.</translation>
    </message>
    <message>
        <source>Why the last attempt did not remove the firewall</source>
        <translation>Warum der letzte Versuch die Firewall nicht entfernt hat</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Removing</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Removing Brisel X 2…</source>
        <translation>Brisel X 2 wird entfernt …</translation>
    </message>
    <message>
        <source>Removal in progress</source>
        <translation>Entfernen läuft</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>Entfernt</translation>
    </message>
    <message>
        <source>Brisel X 2 has been removed</source>
        <translation>Brisel X 2 wurde entfernt</translation>
    </message>
    <message>
        <source>Restart the computer to finish the removal.</source>
        <translation>Starten Sie den Computer neu, um das Entfernen abzuschließen.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Quit without restarting; the removal finishes at the next restart</source>
        <translation>Ohne Neustart beenden; das Entfernen wird beim nächsten Neustart abgeschlossen</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Neu starten</translation>
    </message>
</context>
<context>
    <name>Localizable</name>
    <message>
        <source>Uninstall Brisel X 2</source>
        <translation>Brisel X 2 deinstallieren</translation>
    </message>
    <message>
        <source>You are not allowed to remove Brisel X 2 from this computer.</source>
        <translation>Sie sind nicht berechtigt, Brisel X 2 von diesem Computer zu entfernen.</translation>
    </message>
    <message>
        <source>The installed maintenance tool could not be used: %1</source>
        <translation>Das installierte Wartungsprogramm konnte nicht verwendet werden: %1</translation>
    </message>
    <message>
        <source>Some parts could not be removed; the system log names them. Restart the computer to finish the removal.</source>
        <translation>Einige Teile konnten nicht entfernt werden; das Systemprotokoll nennt sie. Starten Sie den Computer neu, um das Entfernen abzuschließen.</translation>
    </message>
    <message>
        <source>%1 is missing</source>
        <translation>%1 fehlt</translation>
    </message>
    <message>
        <source>%1 is not the installed system&apos;s own</source>
        <translation>%1 gehört nicht zum installierten System</translation>
    </message>
    <message>
        <source>The removal could not be run (%1). Nothing was removed.</source>
        <translation>Das Entfernen konnte nicht ausgeführt werden (%1). Es wurde nichts entfernt.</translation>
    </message>
    <message>
        <source>The removal was cancelled. Nothing was removed.</source>
        <translation>Das Entfernen wurde abgebrochen. Es wurde nichts entfernt.</translation>
    </message>
    <message>
        <source> The clean-up task for the next start of the computer was already installed: it deletes only what a removal set aside, and then itself.</source>
        <translation> Die Aufräumaufgabe für den nächsten Start des Computers war bereits installiert: Sie löscht nur, was ein Entfernen beiseitegelegt hat, und danach sich selbst.</translation>
    </message>
</context>
</TS>
