#!/usr/bin/env python3
"""Writes FZK-Haus.xml: a construction schedule for the FZK-Haus as MS Project saves it in its
XML format (File > Save As > XML): a standard calendar (Monday to Friday, 8:00-12:00 and
13:00-17:00), summary tasks per storey, work tasks with durations in working days, links,
two milestones, a custom field "Gewerk" (Text2), the status of 22 April 2025 (two tasks done,
the ground floor's walls half built) and the timephased work of the carpenters.

    python3 examples/fzk-haus/msproject/make_schedule.py   # rewrites FZK-Haus.xml beside it
"""
import datetime
import os
from xml.sax.saxutils import escape

START = datetime.date(2025, 4, 7)          # a Monday
STATUS = datetime.date(2025, 4, 22)

# (WBS, name, working days or None for a summary, 0 for a milestone, Gewerk, predecessors, done %)
TASKS = [
    ("1", "Baustelle", None, "", [], 0),
    ("1.1", "Baustelle einrichten, Gelände vorbereiten", 3, "Erdbau", [], 100),
    ("2", "Rohbau Erdgeschoss", None, "", [], 0),
    ("2.1", "Bodenplatte betonieren", 4, "Beton", ["1.1"], 100),
    ("2.2", "Außen- und Innenwände EG mauern", 8, "Mauerwerk", ["2.1"], 50),
    ("2.3", "Wendeltreppe einbauen", 2, "Treppenbau", ["2.2"], 0),
    ("3", "Rohbau Dachgeschoss", None, "", [], 0),
    ("3.1", "Geschossdecke über EG betonieren", 4, "Beton", ["2.2"], 0),
    ("3.2", "Wände DG mauern", 5, "Mauerwerk", ["3.1"], 0),
    ("3.3", "Dachstuhl abbinden und aufstellen", 6, "Zimmerei", ["3.2"], 0),
    ("3.4", "Dach eindecken", 4, "Dachdecker", ["3.3"], 0),
    ("3.5", "Rohbau fertig (Richtfest)", 0, "", ["3.4"], 0),
    ("4", "Ausbau", None, "", [], 0),
    ("4.1", "Fenster und Türen EG einsetzen", 3, "Fensterbau", ["3.4"], 0),
    ("4.2", "Fenster DG einsetzen", 2, "Fensterbau", ["4.1"], 0),
    ("4.3", "Geländer montieren", 1, "Schlosser", ["4.2"], 0),
    ("4.4", "Innenausbau EG", 10, "Ausbau", ["4.1"], 0),
    ("4.5", "Innenausbau DG", 6, "Ausbau", ["4.2"], 0),
    ("5", "Übergabe an den Bauherrn", 0, "", ["4.4", "4.5"], 0),
]
# Hours a day the carpenters work on the roof truss (the timephased work of its assignment).
CARPENTRY_HOURS = [4, 8, 8, 8, 8, 4]


def working_day(day):
    while day.weekday() >= 5:
        day += datetime.timedelta(days=1)
    return day


def add_working_days(day, count):
    """The working day `count` working days after `day` (count >= 0)."""
    day = working_day(day)
    while count > 0:
        day = working_day(day + datetime.timedelta(days=1))
        count -= 1
    return day


def stamp(day, hour):
    return f"{day.isoformat()}T{hour:02d}:00:00"


def schedule():
    """Start and finish (date, hour) of every task, summaries from their children."""
    dates = {}
    for wbs, name, days, _, preds, _ in TASKS:
        if days is None:
            continue
        if preds:
            last = max(dates[p][1] for p in preds)
            if days == 0:
                dates[wbs] = (last, last)
                continue
            begin = (add_working_days(last[0], 1), 8)
        else:
            begin = (working_day(START), 8)
        if days == 0:
            dates[wbs] = (begin, begin)
        else:
            dates[wbs] = (begin, (add_working_days(begin[0], days - 1), 17))
    for wbs, name, days, *_ in TASKS:
        if days is None:
            children = [d for w, d in dates.items() if w.startswith(wbs + ".")]
            dates[wbs] = (min(c[0] for c in children), max(c[1] for c in children))
    return dates


def main():
    dates = schedule()
    uid_of = {t[0]: i + 1 for i, t in enumerate(TASKS)}
    finish_all = max(d[1] for d in dates.values())
    out = []
    w = out.append
    w('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>')
    w('<Project xmlns="http://schemas.microsoft.com/project">')
    for tag, value in [
        ("SaveVersion", "14"), ("Name", "FZK-Haus.xml"), ("Title", "FZK-Haus Neubau"),
        ("Company", "Musterbau GmbH"), ("Author", "Bauleitung"),
        ("CreationDate", "2025-03-17T09:30:00"), ("LastSaved", "2025-04-22T18:05:00"),
        ("ScheduleFromStart", "1"), ("StartDate", stamp(START, 8)),
        ("FinishDate", stamp(*finish_all)), ("FYStartDate", "1"), ("CriticalSlackLimit", "0"),
        ("CurrencyDigits", "2"), ("CurrencySymbol", "€"), ("CurrencyCode", "EUR"),
        ("CalendarUID", "1"), ("DefaultStartTime", "08:00:00"), ("DefaultFinishTime", "17:00:00"),
        ("MinutesPerDay", "480"), ("MinutesPerWeek", "2400"), ("DaysPerMonth", "20"),
        ("DefaultTaskType", "0"), ("DurationFormat", "7"), ("WorkFormat", "2"),
        ("StatusDate", stamp(STATUS, 17)), ("CurrentDate", stamp(STATUS, 8)),
    ]:
        w(f"\t<{tag}>{escape(value)}</{tag}>")
    w("\t<ExtendedAttributes>")
    w("\t\t<ExtendedAttribute>")
    w("\t\t\t<FieldID>188743734</FieldID>")
    w("\t\t\t<FieldName>Text2</FieldName>")
    w("\t\t\t<Alias>Gewerk</Alias>")
    w("\t\t</ExtendedAttribute>")
    w("\t</ExtendedAttributes>")
    w("\t<Calendars>")
    w("\t\t<Calendar>")
    w("\t\t\t<UID>1</UID>")
    w("\t\t\t<Name>Standard</Name>")
    w("\t\t\t<IsBaseCalendar>1</IsBaseCalendar>")
    w("\t\t\t<BaseCalendarUID>-1</BaseCalendarUID>")
    w("\t\t\t<WeekDays>")
    for day in range(1, 8):
        working = 2 <= day <= 6
        w("\t\t\t\t<WeekDay>")
        w(f"\t\t\t\t\t<DayType>{day}</DayType>")
        w(f"\t\t\t\t\t<DayWorking>{1 if working else 0}</DayWorking>")
        if working:
            w("\t\t\t\t\t<WorkingTimes>")
            for a, b in (("08:00:00", "12:00:00"), ("13:00:00", "17:00:00")):
                w(f"\t\t\t\t\t\t<WorkingTime><FromTime>{a}</FromTime><ToTime>{b}</ToTime></WorkingTime>")
            w("\t\t\t\t\t</WorkingTimes>")
        w("\t\t\t\t</WeekDay>")
    w("\t\t\t</WeekDays>")
    w("\t\t</Calendar>")
    w("\t</Calendars>")
    w("\t<Tasks>")

    def task(uid, tid, name, wbs, level, start, finish, days, summary, milestone, gewerk, preds, pct):
        w("\t\t<Task>")
        hours = 8 * (days or 0)
        fields = [
            ("UID", uid), ("ID", tid), ("Name", name), ("Type", 0), ("IsNull", 0),
            ("CreateDate", "2025-03-17T09:30:00"), ("WBS", wbs), ("OutlineNumber", wbs),
            ("OutlineLevel", level), ("Priority", 500), ("Start", stamp(*start)),
            ("Finish", stamp(*finish)), ("Duration", f"PT{hours}H0M0S"), ("DurationFormat", 7),
            ("Work", f"PT{hours}H0M0S"), ("ResumeValid", 0), ("EffortDriven", 0), ("Recurring", 0),
            ("OverAllocated", 0), ("Estimated", 0), ("Milestone", 1 if milestone else 0),
            ("Summary", 1 if summary else 0), ("Critical", 1), ("IsSubproject", 0),
            ("ExternalTask", 0), ("FixedCostAccrual", 3), ("PercentComplete", pct),
            ("PercentWorkComplete", pct),
        ]
        for tag, value in fields:
            w(f"\t\t\t<{tag}>{escape(str(value))}</{tag}>")
        if pct > 0:
            w(f"\t\t\t<ActualStart>{stamp(*start)}</ActualStart>")
        if pct == 100:
            w(f"\t\t\t<ActualFinish>{stamp(*finish)}</ActualFinish>")
        w("\t\t\t<ConstraintType>0</ConstraintType>")
        w("\t\t\t<CalendarUID>-1</CalendarUID>")
        for p in preds:
            w("\t\t\t<PredecessorLink>")
            w(f"\t\t\t\t<PredecessorUID>{uid_of[p]}</PredecessorUID>")
            w("\t\t\t\t<Type>1</Type>")
            w("\t\t\t\t<CrossProject>0</CrossProject>")
            w("\t\t\t\t<LinkLag>0</LinkLag>")
            w("\t\t\t\t<LagFormat>7</LagFormat>")
            w("\t\t\t</PredecessorLink>")
        if gewerk:
            w("\t\t\t<ExtendedAttribute>")
            w("\t\t\t\t<FieldID>188743734</FieldID>")
            w(f"\t\t\t\t<Value>{escape(gewerk)}</Value>")
            w("\t\t\t</ExtendedAttribute>")
        w("\t\t</Task>")

    task(0, 0, "FZK-Haus Neubau", "0", 0, (working_day(START), 8), finish_all, None, True, False, "", [], 0)
    for i, (wbs, name, days, gewerk, preds, pct) in enumerate(TASKS):
        start, finish = dates[wbs]
        task(i + 1, i + 1, name, wbs, wbs.count(".") + 1, start, finish, days, days is None,
             days == 0, gewerk, preds, pct)
    w("\t</Tasks>")
    w("\t<Resources>")
    w("\t\t<Resource><UID>0</UID><ID>0</ID><Type>1</Type><IsNull>0</IsNull></Resource>")
    w("\t\t<Resource><UID>1</UID><ID>1</ID><Name>Zimmerei Holzbau</Name><Type>1</Type><IsNull>0</IsNull>"
      "<Initials>Z</Initials><MaxUnits>1.00</MaxUnits></Resource>")
    w("\t</Resources>")
    w("\t<Assignments>")
    truss = uid_of["3.3"]
    start, finish = dates["3.3"]
    w("\t\t<Assignment>")
    w(f"\t\t\t<UID>1</UID><TaskUID>{truss}</TaskUID><ResourceUID>1</ResourceUID>")
    w(f"\t\t\t<PercentWorkComplete>0</PercentWorkComplete><Units>1</Units><Work>PT{sum(CARPENTRY_HOURS)}H0M0S</Work>")
    day = start[0]
    for hours in CARPENTRY_HOURS:
        w("\t\t\t<TimephasedData>")
        w(f"\t\t\t\t<Type>1</Type><UID>1</UID><Start>{stamp(day, 8)}</Start>"
          f"<Finish>{stamp(day, 17)}</Finish>")
        w(f"\t\t\t\t<Unit>2</Unit><Value>PT{hours}H0M0S</Value>")
        w("\t\t\t</TimephasedData>")
        day = working_day(day + datetime.timedelta(days=1))
    w("\t\t</Assignment>")
    w("\t</Assignments>")
    w("</Project>")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "FZK-Haus.xml")
    with open(path, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
