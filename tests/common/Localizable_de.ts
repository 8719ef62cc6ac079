<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Localizable</name>
    <message>
        <source> denied </source>
        <translation> abgelehnt </translation>
    </message>
    <message>
        <source> %@ type %d</source>
        <translation> %@ Typ %d</translation>
    </message>
    <message>
        <source> via </source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
