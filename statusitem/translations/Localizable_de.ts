<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Localizable</name>
    <message>
        <source>Open Brisel X 2</source>
        <translation>Brisel X 2 öffnen</translation>
    </message>
    <message>
        <source>Set To Inactive</source>
        <translation>Deaktivieren</translation>
    </message>
    <message>
        <source>Set To Active</source>
        <translation>Aktivieren</translation>
    </message>
</context>
</TS>
