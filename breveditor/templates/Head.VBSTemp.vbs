Option Explicit
Const Suppress = "<Suppress>True</Suppress>"
Const Unsuppress = "<Suppress>False</Suppress>"
