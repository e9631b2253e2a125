Option Explicit
Dim conn
