' Stand-in for the formula prelude in the page test: a control object whose JSON carries
' value, text, list, disabled and display as the page applies them.
Option Explicit
Dim conn
Function Q(v)
  If VarType(v) = vbString Then
    Q = """" & v & """"
  Else
    Q = Replace(CStr(v), ",", ".")
  End If
End Function
Class HtmlObject
  Public text
  Public list
  Public revalue
  Public input
  Public disabled
  Public display
  Private bNewList
  Private bNewValue
  Private Sub Class_Initialize
    input = "INPUT"
    revalue = ""
    text = "bvxdef"
    disabled = "bvxdef"
    display = "bvxdef"
    bNewList = False
    bNewValue = False
    list = ""
  End Sub
  Public Property Get value
    value = revalue
  End Property
  Public Property Let value(v)
    revalue = v
    bNewValue = True
  End Property
  Public Sub add(t, v)
    If list <> "" Then list = list & ","
    list = list & """" & t & """:""" & v & """"
    bNewList = True
  End Sub
  Public Sub clear
    list = ""
    revalue = ""
    text = ""
    bNewList = False
  End Sub
  Public Function Json
    Dim s
    s = ""
    If input = "SELECT" Then
      If bNewValue Then s = s & ",""value"":" & Q(revalue)
      If CStr(text) <> "bvxdef" Then s = s & ",""text"":" & Q(text)
      If bNewList Then s = s & ",""list"":""{" & Replace(list, """", "\""") & "}"""
    Else
      If bNewValue Then s = s & ",""value"":" & Q(revalue)
    End If
    If CStr(disabled) <> "bvxdef" Then s = s & ",""disabled"":""" & LCase(disabled) & """"
    If CStr(display) <> "bvxdef" Then s = s & ",""display"":""" & LCase(display) & """"
    If s <> "" Then s = Mid(s, 2)
    Json = "{" & s & "}"
  End Function
End Class
