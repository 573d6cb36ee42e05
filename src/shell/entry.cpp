// Module entry routine (filled in by the shell).
