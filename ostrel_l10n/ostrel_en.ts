<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ScheduleFeedback</name>
    <message numerus="yes">
        <source>%n recurring analyses scheduled</source>
        <translation>
            <numerusform>%n recurring analysis scheduled</numerusform>
            <numerusform>%n recurring analyses scheduled</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cancelled</source>
        <translation>
            <numerusform>%n cancelled</numerusform>
            <numerusform>%n cancelled</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Recurring analyses cancelled</source>
        <translation>
            <numerusform>Recurring analysis cancelled</numerusform>
            <numerusform>Recurring analyses cancelled</numerusform>
        </translation>
    </message>
</context>
</TS>
